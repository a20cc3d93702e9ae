// Replacing a file whole. The bytes go to a temporary file in the target's
// own directory, which is flushed to disk and then renamed over the target.
// A rename within one directory is atomic, so a write that fails half way
// (disk full, quota, file-size limit) leaves the target exactly as it was,
// and a reader of the target (the validator, when the output is the feed
// itself) sees the old file or the whole new one, never a mix.
//
// The temporary file has no name until the commit (O_TMPFILE), so that a
// process killed on the way leaves nothing behind; where the file system
// has no unnamed files, its name is removed on SIGINT, SIGTERM and SIGHUP.
//
// A rename gives the target's name to another file, and three things go
// with the old one: its owner (only a privileged user may give a file
// away), its other hard links (they keep the old bytes), and the right to
// write it where the directory is not ours to change (a writable file in a
// directory we may not write, another user's file in a sticky directory).
// There the whole copy is made first in a temporary file (beside the
// target, or in the temporary directory), then written into the target
// itself; should that write fail, the copy is kept under a name that the
// failure text gives.
//
// What is not a regular file is written as it is: a device, a pipe, and the
// links of /proc/*/fd, /dev/fd and /dev/std*, which stand for open files of
// a process (`-output /dev/stdout >> log`): renaming over the file such a
// link leads to would replace the log instead of writing to the stream.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_system.h"
#include "support/platform/local_files_posix.h"
#include "support/platform/temporary_name.h"

namespace vmfv::internal {
namespace {

// Links followed before giving up, as Linux does for one lookup.
constexpr int kMaxLinks = 40;
// The longest part of the target's name kept in the temporary name, leaving
// room for the dot and the suffix within the usual 255-byte name limit.
constexpr size_t kMaxNameStem = 200;
constexpr int kNameAttempts = 100;
// The file system of /proc (statfs's f_type).
constexpr long kProcFileSystem = 0x9fa0;
constexpr size_t kCopyChunk = size_t{1} << 20;

struct Target {
  std::string path;  // where the bytes are for: the given path with its links followed
  bool exists = false;
  struct stat st {};
  // The link on the way that stands for an open file of a process (in
  // /proc/*/fd, reached also through /dev/fd and /dev/std*); empty if none.
  std::string streamLink;
};

// The directory part of a path as a prefix to put a name after: "out/" for
// "out/copy.json", "" for "copy.json". Not cleaned: ".." after a symbolic
// link means the link target's parent, which only the system knows.
std::string directoryPrefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string directoryOf(const std::string& path) {
  const std::string prefix = directoryPrefix(path);
  return prefix.empty() ? std::string(".") : prefix;
}

// Whether the link at `path` is one of those of /proc that name an open file
// of a process rather than a path: the directory it sits in is on /proc.
bool isStreamLink(const std::string& path) {
  struct statfs fs {};
  return ::statfs(directoryOf(path).c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcFileSystem;
}

// Follows symbolic links in the last element of `path`, as open() would, so
// that a link stays a link and the file it leads to gets the new bytes. A
// relative link text counts from the link's own directory; a dangling link
// names the file to create. Stops at a link that stands for an open file.
// Failures are worded as open() would word them.
Result<Target> followLinks(const std::string& path) {
  Target t;
  t.path = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(t.path.c_str(), &t.st) != 0) {
      if (errno == ENOENT) return t;
      return Status::failure(failureText("open", path, errno));
    }
    if (!S_ISLNK(t.st.st_mode)) {
      t.exists = true;
      return t;
    }
    if (isStreamLink(t.path)) {
      t.streamLink = t.path;
      return t;
    }
    if (hops == kMaxLinks) return Status::failure(failureText("open", path, ELOOP));
    // The size lstat reports may be 0 (some file systems) or stale: grow
    // until the text fits with a byte to spare.
    std::string link(static_cast<size_t>(t.st.st_size) + 64, '\0');
    for (;;) {
      const ssize_t n = ::readlink(t.path.c_str(), link.data(), link.size());
      if (n < 0) return Status::failure(failureText("open", path, errno));
      if (static_cast<size_t>(n) < link.size()) {
        link.resize(static_cast<size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    t.path = !link.empty() && link[0] == '/' ? link : directoryPrefix(t.path) + link;
  }
}

std::string randomSuffix() { return randomNameSuffix(static_cast<uint64_t>(::getpid())); }

// Flushes the directory entry of a rename. Best effort: the bytes are
// already safe, and some file systems refuse to sync a directory.
void syncDirectory(const std::string& target) {
  const int fd = openRetrying(directoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// close(2), where an interruption still closes the descriptor (Linux).
int closeDescriptor(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// A temporary file open for reading and writing: unnamed where the file
// system allows (name empty), else named and registered for removal on
// signals.
struct Temporary {
  int fd = -1;
  std::string name;
  int signalSlot = -1;
};

// Links an unnamed file by its descriptor. The /proc route needs no
// privilege; AT_EMPTY_PATH serves where /proc is not mounted, for those who
// may use it.
int linkUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int viaProc = errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return viaProc;
}

// Makes a temporary file in the directory `dir` (a prefix ending in '/',
// or "" for the working directory) whose name, when it needs one, is
// `namePrefix` (a path in that directory) followed by a random suffix.
// Returns 0 or an errno value.
int makeTemporary(const std::string& dir, const std::string& namePrefix, mode_t mode, Temporary& out) {
#ifdef O_TMPFILE
  // Only where the unnamed file can be linked at the end: through /proc,
  // or by a user who may link a descriptor itself.
  if (::access("/proc/self/fd", X_OK) == 0 || ::geteuid() == 0) {
    const int fd = openRetrying(directoryOf(dir).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
      out.fd = fd;
      return 0;
    }
    // No unnamed files here (EOPNOTSUPP, or EISDIR from an older kernel):
    // a named one below. Other failures would fail that too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
#endif
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = namePrefix + randomSuffix();
    // Registered before it exists: a signal between the two finds nothing
    // to remove, which is fine; the other order could leave the file.
    const int slot = removeOnSignal(name);
    const int fd = openRetrying(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      out.fd = fd;
      out.name = std::move(name);
      out.signalSlot = slot;
      return 0;
    }
    const int err = errno;
    keepOnSignal(slot);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// Gives an unnamed temporary a name (`namePrefix` and a random suffix),
// registered for removal on signals until keepOnSignal. Returns 0 or an
// errno value; a named one is left as it is.
int nameTemporary(Temporary& t, const std::string& namePrefix) {
  if (!t.name.empty()) return 0;
  int err = EEXIST;
  for (int attempt = 0; err == EEXIST && attempt < kNameAttempts; ++attempt) {
    std::string name = namePrefix + randomSuffix();
    const int slot = removeOnSignal(name);
    err = linkUnnamed(t.fd, name);
    if (err == 0) {
      t.name = std::move(name);
      t.signalSlot = slot;
    } else {
      keepOnSignal(slot);
    }
  }
  return err;
}

// Closes the temporary and removes its name, if any.
void discardTemporary(Temporary& t) {
  if (t.fd >= 0) ::close(t.fd);
  t.fd = -1;
  if (!t.name.empty()) ::unlink(t.name.c_str());
  t.name.clear();
  keepOnSignal(t.signalSlot);
  t.signalSlot = -1;
}

// Takes the temporary's name off the list of those removed on a signal and
// returns it: the file behind it is now the target, or a copy to keep.
std::string keepName(Temporary& t) {
  std::string name = std::move(t.name);
  t.name.clear();
  keepOnSignal(t.signalSlot);
  t.signalSlot = -1;
  return name;
}

// What both ways of replacing share: the copy is written whole into a
// temporary file first; how it then takes the target's place is commit()'s.
class TemporaryCopy : public ReplacementFile {
 public:
  TemporaryCopy(std::string path, std::string target, std::string namePrefix, Temporary temporary)
      : path_(std::move(path)),
        target_(std::move(target)),
        namePrefix_(std::move(namePrefix)),
        temporary_(std::move(temporary)) {}
  ~TemporaryCopy() override { discardTemporary(temporary_); }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  Status write(std::string_view bytes) override {
    if (temporary_.fd < 0) return unusable();
    if (const int err = writeAll(temporary_.fd, bytes); err != 0) return fail("write", err);
    size_ += bytes.size();
    return Status();
  }

 protected:
  Status fail(std::string_view op, int err) { return failWith(failureText(op, path_, err)); }
  Status failWith(std::string text) {
    failure_ = Status::failure(std::move(text));
    discardTemporary(temporary_);
    return failure_;
  }

  // After a failure or a commit nothing more can be written.
  Status unusable() const {
    return committed_ ? Status::failure(failureText("write", path_, EBADF)) : failure_;
  }

  std::string path_;        // as handed in, for the failure texts
  std::string target_;      // the file replaced
  std::string namePrefix_;  // of the temporary's name, once it needs one
  Temporary temporary_;
  uint64_t size_ = 0;       // bytes written
  bool committed_ = false;
  Status failure_;
};

// The copy takes the target's name by rename, all or nothing.
class TemporaryReplacement final : public TemporaryCopy {
 public:
  using TemporaryCopy::TemporaryCopy;

  Status commit() override {
    if (temporary_.fd < 0) return unusable();
    // Flushed before the rename: otherwise a crash soon after could leave
    // the target's name on an empty file. fsync is also where the system
    // reports write errors it had deferred (network file systems, quotas).
    if (::fsync(temporary_.fd) != 0) return fail("write", errno);
    // Named only now, when there is a whole file to rename.
    if (const int err = nameTemporary(temporary_, namePrefix_); err != 0) return fail("write", err);
    const int closed = closeDescriptor(temporary_.fd);
    temporary_.fd = -1;
    if (closed != 0) return fail("close", closed);
    if (::rename(temporary_.name.c_str(), target_.c_str()) != 0) return fail("rename", errno);
    keepName(temporary_);
    committed_ = true;
    syncDirectory(target_);
    return Status();
  }
};

// The copy is made whole in a temporary file, then written into the target
// in place: the target keeps its owner, its links and its other names.
// namePrefix_ is that of the name the copy gets, should it be kept.
class InPlaceReplacement final : public TemporaryCopy {
 public:
  using TemporaryCopy::TemporaryCopy;

  Status commit() override {
    if (temporary_.fd < 0) return unusable();
    // Until the target is opened nothing of it has changed.
    const int target = openRetrying(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (target < 0) return fail("open", errno);
    const int err = writeInto(target);
    const int closed = closeDescriptor(target);
    if (err != 0 || closed != 0) {
      // The target may now hold part of the copy: the whole copy stays.
      return failWith(failureText(err != 0 ? "write" : "close", path_, err != 0 ? err : closed) + keepCopy());
    }
    discardTemporary(temporary_);
    committed_ = true;
    return Status();
  }

 private:
  // The temporary's bytes over the target's from its start, then the
  // target cut to their length and flushed. Returns 0 or an errno value.
  int writeInto(int target) const {
    std::vector<char> buffer(kCopyChunk);
    for (uint64_t done = 0; done < size_;) {
      const ssize_t n = ::pread(temporary_.fd, buffer.data(), std::min<uint64_t>(buffer.size(), size_ - done),
                                static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      for (ssize_t at = 0; at < n;) {
        const ssize_t w = ::pwrite(target, buffer.data() + at, static_cast<size_t>(n - at),
                                   static_cast<off_t>(done + static_cast<uint64_t>(at)));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        at += w;
      }
      done += static_cast<uint64_t>(n);
    }
    if (::ftruncate(target, static_cast<off_t>(size_)) != 0) return errno;
    if (::fsync(target) != 0) return errno;
    return 0;
  }

  // Names the temporary, so that the copy outlives the run, and says where.
  std::string keepCopy() {
    if (const int err = nameTemporary(temporary_, namePrefix_); err != 0) {
      return " (the complete copy could not be kept: " + systemReason(err) + ")";
    }
    return " (the complete copy is kept in " + keepName(temporary_) + ")";
  }
};

// Devices, pipes and the like are written as they are: renaming a file over
// /dev/null would replace the device itself.
class DirectFile final : public ReplacementFile {
 public:
  DirectFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~DirectFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;

  Status write(std::string_view bytes) override {
    if (fd_ < 0) return Status::failure(failureText("write", path_, EBADF));
    if (const int err = writeAll(fd_, bytes); err != 0) return Status::failure(failureText("write", path_, err));
    return Status();
  }

  Status commit() override {
    if (fd_ < 0) return Status::failure(failureText("close", path_, EBADF));
    const int closed = closeDescriptor(fd_);
    fd_ = -1;
    if (closed != 0) return Status::failure(failureText("close", path_, closed));
    return Status();
  }

 private:
  std::string path_;
  int fd_;
};

Result<std::unique_ptr<ReplacementFile>> openDirectly(const std::string& path, int flags) {
  const int fd = openRetrying(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return Status::failure(failureText("open", path, errno));
  return std::unique_ptr<ReplacementFile>(std::make_unique<DirectFile>(path, fd));
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The link of /proc that stands for an open file: written through our own
// descriptor where it is one of ours (so that its offset and its O_APPEND
// hold, as for any write to the stream: `-output /dev/stdout >> log`
// appends, `> log` goes on where the run's own output goes), else opened
// for appending, which never cuts or overwrites what the file holds.
Result<std::unique_ptr<ReplacementFile>> writeStream(const std::string& path, const std::string& link) {
  struct stat dir {};
  struct stat own {};
  struct stat ownThread {};
  const std::string name = link.substr(directoryPrefix(link).size());
  const bool numbered = !name.empty() && name.size() < 10 && std::all_of(name.begin(), name.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (numbered && ::stat(directoryOf(link).c_str(), &dir) == 0 &&
      ((::stat("/proc/self/fd", &own) == 0 && sameFile(dir, own)) ||
       (::stat("/proc/thread-self/fd", &ownThread) == 0 && sameFile(dir, ownThread)))) {
    const int descriptor = std::stoi(name);
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
      const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return Status::failure(failureText("open", path, errno));
      return std::unique_ptr<ReplacementFile>(std::make_unique<DirectFile>(path, fd));
    }
  }
  return openDirectly(path, O_WRONLY | O_APPEND);
}

}  // namespace

Result<std::unique_ptr<ReplacementFile>> replaceLocalFile(const std::string& path) {
  Result<Target> found = followLinks(path);
  if (!found.ok()) return found.error();
  const Target& target = found.value();
  if (!target.streamLink.empty()) return writeStream(path, target.streamLink);

  // What an open of the path would reach.
  struct stat reached {};
  const bool exists = ::stat(path.c_str(), &reached) == 0;
  if (!exists && errno != ENOENT) return Status::failure(failureText("open", path, errno));
  if (exists && S_ISDIR(reached.st_mode)) return Status::failure(failureText("open", path, EISDIR));
  if (exists && !S_ISREG(reached.st_mode)) return openDirectly(path, O_WRONLY | O_CREAT | O_TRUNC);
  // A link whose text does not name the file it reaches leaves nothing to
  // rename over.
  if (exists && (!target.exists || !sameFile(target.st, reached))) {
    return openDirectly(path, O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (target.exists) {
    // Replacing a file we may not write to would sidestep its permissions:
    // ask the system whether it could be opened for writing (a read-only
    // file, a read-only mount, a running program), without touching it.
    const int probe = openRetrying(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return Status::failure(failureText("open", path, errno));
    ::close(probe);
  }

  const std::string prefix = directoryPrefix(target.path);
  const std::string stem = target.path.substr(prefix.size()).substr(0, kMaxNameStem);
  const std::string besidePrefix = prefix + "." + stem + ".";
  // A new file gets 0644 under the umask, as open() would give it; an
  // existing one's bits are set below, once the file is ours alone.
  const mode_t createMode = target.exists ? 0600 : 0644;
  Temporary temporary;
  bool inPlace = target.exists && target.st.st_nlink > 1;
  if (const int err = makeTemporary(prefix, besidePrefix, createMode, temporary); err != 0) {
    // A directory we may not add names to (or, sticky, not rename within)
    // still lets an existing file be written.
    if (!target.exists || (err != EACCES && err != EPERM)) return Status::failure(failureText("open", path, err));
    inPlace = true;
  }

  if (!inPlace && target.exists) {
    // Best effort: only a privileged user may give a file away, and some
    // file systems have no permission bits at all. Where the file would
    // change hands, it is written in place instead.
    if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(temporary.fd, target.st.st_uid, target.st.st_gid);
    }
    ::fchmod(temporary.fd, target.st.st_mode & 07777);
    struct stat made {};
    if (::fstat(temporary.fd, &made) != 0 || made.st_uid != target.st.st_uid || made.st_gid != target.st.st_gid) {
      inPlace = true;
    }
  }
  if (!inPlace) {
    return std::unique_ptr<ReplacementFile>(
        std::make_unique<TemporaryReplacement>(path, target.path, besidePrefix, std::move(temporary)));
  }

  // In place: the copy is made beside the target where a temporary could be
  // made there, else in the temporary directory.
  std::string keptPrefix = besidePrefix;
  if (temporary.fd < 0) {
    const std::string dir = temporaryDirectory() + "/";
    keptPrefix = dir + stem + ".";
    if (const int err = makeTemporary(dir, keptPrefix, 0600, temporary); err != 0) {
      return Status::failure(failureText("open", path, err));
    }
  }
  return std::unique_ptr<ReplacementFile>(
      std::make_unique<InPlaceReplacement>(path, target.path, std::move(keptPrefix), std::move(temporary)));
}

}  // namespace vmfv::internal
