// The file system as the run sees it.
//
// An interface, so that the source loader and the formatted-copy writer can be
// tested against a fake. Every failure text has one form: the operation
// ("open", "read", "write", "close", "rename", "mkdir"), a space, the path
// handed to the file system, ": " and the system's reason in lower case, as in
//   open /home/ann/feed.json: no such file or directory
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/path_rules.h"
#include "support/status.h"

namespace vmfv {

// A file being written in place of another, all or nothing:
//
//   Result<std::unique_ptr<ReplacementFile>> file = fs.replaceFile("copy.json");
//   if (!file.ok()) return file.error();
//   for (std::string_view chunk : chunks) {
//     if (Status s = file.value()->write(chunk); !s.ok()) return s;  // copy.json untouched
//   }
//   return file.value()->commit();
//
// Bytes go to a new temporary file beside the target; commit() flushes it to
// disk and renames it over the target, so that readers see either the old
// file or the whole new one. Destroyed without a successful commit(): the
// temporary file is removed and the target is left as it was. Failure texts
// name the path handed to replaceFile, never the temporary name.
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  // Appends bytes. Failure: "write PATH: reason"; the file is then unusable.
  virtual Status write(std::string_view bytes) = 0;
  // Puts the bytes written in place of the target. Failure: "write PATH:
  // reason" (an error the system reports only when flushing), "close PATH:
  // reason" or "rename PATH: reason"; the target is then as it was.
  virtual Status commit() = 0;
};

// Told of the bytes of a stream drained so far (FileSystem::keepStreamCopy),
// all of them from the start; returns the size the drained bytes must
// reach before it is told again, or 0 to stop draining there: the rest of
// the stream is left unread and the copy holds what came so far.
using StreamWatch = std::function<uint64_t(const Bytes& soFar)>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The rules of the paths this file system takes and gives: the system's
  // own for the local file system; a fake may keep POSIX paths everywhere.
  virtual PathStyle pathStyle() const { return kNativePathStyle; }

  // Joins a relative path with the working directory and cleans it (".",
  // "..", repeated separators); on Windows by the system's own rules, which
  // also know a drive's working directory ("D:feed.json") and the root of
  // the current drive ("\feeds\feed.json"). Fails only when the working
  // directory cannot be found or the system rejects the path; the failure
  // text is then the system's reason alone.
  virtual Result<std::string> makeAbsolute(std::string_view path) const = 0;

  // Reads a whole file. Failure: "open PATH: reason" or "read PATH: reason"
  // (a directory opens and then fails to read: "read PATH: is a directory").
  virtual Result<std::string> readFile(const std::string& path) const = 0;

  // The same bytes as readFile, with the same failure texts, possibly as a
  // read-only mapping of the file (the local file system maps large regular
  // files). The default wraps readFile.
  virtual Result<Bytes> mapFile(const std::string& path) const;

  // The bytes of a file that must be a regular file of at most `maxBytes`
  // bytes (a schema): as mapFile, with its failure texts, but something
  // other than a regular file is refused before anything is read ("read
  // PATH: not a regular file"; a directory, as before, "read PATH: is a
  // directory"), and so is a larger file ("read PATH: larger than N
  // bytes"). Never waits: a named pipe without a writer is refused too.
  // The default maps the file and then checks its size.
  virtual Result<Bytes> mapRegularFile(const std::string& path, uint64_t maxBytes) const;

  // Creates a directory and its missing parents with permission bits 0755.
  // An existing directory is no error. Failure: "mkdir DIR: reason", naming
  // the directory whose creation failed (possibly a parent).
  virtual Status createDirectories(const std::string& dir) const = 0;

  // Starts writing a file that, once committed, replaces the one at `path`
  // (see ReplacementFile). A new file gets permission bits 0644 under the
  // umask; an existing one keeps its permission bits (and, where the system
  // allows, its owner and group). A symbolic link at `path` stays in place
  // and the file at the end of its chain is replaced. Something other than a
  // regular file (a device such as /dev/null, a pipe) cannot be replaced and
  // is written directly, as an ordinary open for writing would. On Windows an
  // existing file keeps its attributes and security settings instead; links
  // are followed when the file at their end exists (a link that leads
  // nowhere is replaced by the new file). Failure, before anything is
  // written: "open PATH: reason", with the reason an open for writing would
  // give ("is a directory", "permission denied").
  virtual Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const = 0;

  // Makes a file that gives its bytes only once (a pipe, a terminal, a
  // socket; not a regular file nor a directory) readable again: its bytes
  // are drained into an unnamed temporary file, and the file system returned
  // answers readFile and mapFile of exactly `path` from that copy and hands
  // every other call to this one, which must outlive it. `watch`, when
  // given, follows the draining and may end it early. A named pipe without
  // a writer is waited for, as any reader of it waits. Returns nullptr when
  // there is nothing to keep: `path` is a regular file or a directory, or
  // cannot be examined (reading it then reports why). Failure: "open PATH:
  // reason", "read PATH: reason", or "copy PATH to DIR: reason" when the
  // temporary file in DIR cannot be made or written (a full disk: "copy
  // PATH to DIR: no space left on device"). The default keeps nothing (a
  // file system without streams).
  virtual Result<std::unique_ptr<FileSystem>> keepStreamCopy(const std::string& path,
                                                             const StreamWatch& watch = {}) const;
};

// The process's own file system, with the path rules of the system the
// program runs on (kNativePathStyle). Paths are UTF-8; on Windows they are
// turned into UTF-16 at each system call.
const FileSystem& localFileSystem();

// "read PATH: larger than N bytes", the failure of mapRegularFile for a file
// beyond its limit.
std::string largerThanText(std::string_view path, uint64_t maxBytes);

// The system's reason for an error number of its calls (errno on POSIX; a
// GetLastError() or socket error code on Windows), in lower case: "no such
// file or directory", "permission denied". Windows errors that have a POSIX
// counterpart get that counterpart's words, so that the same failure reads
// the same on every system.
std::string systemReason(int errorNumber);

}  // namespace vmfv
