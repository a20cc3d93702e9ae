// The file system as the run sees it.
//
// An interface, so that the source loader and the formatted-copy writer can be
// tested against a fake. Every failure text has one form: the operation
// ("open", "read", "write", "close", "mkdir"), a space, the path handed to the
// system, ": " and the system's reason in lower case, as in
//   open /home/ann/feed.json: no such file or directory
#pragma once

#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/status.h"

namespace vmfv {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Joins a relative path with the working directory and cleans it (".",
  // "..", repeated separators). Fails only when the working directory cannot
  // be found; the failure text is then the system's reason alone.
  virtual Result<std::string> makeAbsolute(std::string_view path) const = 0;

  // Reads a whole file. Failure: "open PATH: reason" or "read PATH: reason"
  // (a directory opens and then fails to read: "read PATH: is a directory").
  virtual Result<std::string> readFile(const std::string& path) const = 0;

  // The same bytes as readFile, with the same failure texts, possibly as a
  // read-only mapping of the file (the local file system maps large regular
  // files). The default wraps readFile.
  virtual Result<Bytes> mapFile(const std::string& path) const;

  // Creates a directory and its missing parents with permission bits 0755.
  // An existing directory is no error. Failure: "mkdir DIR: reason", naming
  // the directory whose creation failed (possibly a parent).
  virtual Status createDirectories(const std::string& dir) const = 0;

  // Creates or truncates the file (0644 when created) and writes all bytes in
  // one piece. Failure: "open|write|close PATH: reason".
  virtual Status writeFile(const std::string& path, std::string_view bytes) const = 0;
};

// The process's own file system (POSIX).
const FileSystem& localFileSystem();

// Lexical clean-up of a path: repeated separators folded, "." removed, ".."
// taken back against the element before it, no trailing separator; "" -> ".".
std::string cleanPath(std::string_view path);

// Everything before the last '/' of the path, cleaned; "." when there is none.
std::string directoryPart(std::string_view path);

// The system's reason for an errno value, in lower case ("no such file or
// directory", "permission denied").
std::string systemReason(int errnoValue);

}  // namespace vmfv
