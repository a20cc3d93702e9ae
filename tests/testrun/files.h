// Files and directories for the tests that run programs: fresh directories
// that clean up after themselves, whole-file reads and writes, and a listing
// of what a run left behind. Paths are UTF-8 texts with the separators of the
// system the tests run on; '/' works as a separator on every system.
//
//   vmfv::testrun::TempDir root("vmfv-e2e");
//   vmfv::testrun::writeWhole(root.path() + "/feed.json", "{}");
#pragma once

#include <map>
#include <optional>
#include <string>

namespace vmfv::testrun {

// `text` with every `from` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

// A JSON string literal holding `text`: quotes, backslashes and control
// characters escaped, bytes from 0x80 up kept as they are.
std::string jsonString(const std::string& text);

// The bytes of the file at `path`; empty when it cannot be read.
std::string readWhole(const std::string& path);

// Writes `content` to `path`; false when the file cannot be written.
bool writeWhole(const std::string& path, const std::string& content);

// The path with the separators of the system the tests run on ('/' becomes
// '\' on Windows).
std::string nativePath(std::string path);

// `text` with every "{dir}" replaced by `dir`, and the path that follows it
// (up to a quote, a line feed or ": ") written with the system's separators:
// "open {dir}/sub/a.json: no such file" names C:\...\sub\a.json on Windows.
std::string expandDir(const std::string& text, const std::string& dir);

// The permission bits of the file at `path` (POSIX); nothing where the
// system has none, or the file cannot be examined.
std::optional<unsigned> permissionBits(const std::string& path);

// Sets the mask of permission bits that new files do not get (umask) and
// returns the one before; nothing where the system has no permission bits.
std::optional<unsigned> setCreationMask(unsigned mask);

// Sets the permission bits of the file at `path`; false where the system
// has none (the tests then do not look at them).
bool setPermissionBits(const std::string& path, unsigned bits);

// Creates the directory and its missing parents; false when it cannot.
bool makeDirectories(const std::string& path);

// Every entry below `dir`, as relative paths ('/' between their parts, a
// trailing '/' for directories) mapped to the file's bytes (empty for
// directories), added to `found` with `prefix` in front.
void listTree(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& found);

// Removes `path` and everything below it, making entries writable first so
// that a test that took permissions away still cleans up.
void removeTree(const std::string& path);

// The one temporary directory of the tests: a fresh directory `prefix` + "-"
// + a random suffix in GoogleTest's temporary directory, as an absolute path
// without symbolic links and with the system's separators (the tool prints
// resolved absolute paths), removed with everything in it on destruction.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A named pipe (FIFO) at `path`, with no writer yet. Empty on success,
// otherwise why it could not be made (Windows has no FIFOs in its file
// system: the tests that need one skip there).
std::string makeFifo(const std::string& path);

// A symbolic link at `link` to `target` (as written: relative to the link's
// directory, or absolute). Empty on success, otherwise why it could not be
// made. Under Wine, which cannot make links, the host system makes them;
// Windows programs then see through them as through Windows links.
std::string makeSymbolicLink(const std::string& target, const std::string& link);

// The text of the symbolic link at `path`; nothing when it is no link or
// links cannot be read here.
std::optional<std::string> linkText(const std::string& path);

}  // namespace vmfv::testrun
