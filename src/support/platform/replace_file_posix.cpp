// Replacing a file whole. The bytes go to a temporary file in the target's
// own directory, which is flushed to disk and then renamed over the target.
// A rename within one directory is atomic, so a write that fails half way
// (disk full, quota, file-size limit) leaves the target exactly as it was,
// and a reader of the target (the validator, when the output is the feed
// itself) sees the old file or the whole new one, never a mix.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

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

struct Target {
  std::string path;  // where the bytes are for: the given path with its links followed
  bool exists = false;
  struct stat st {};
};

// The directory part of a path as a prefix to put a name after: "out/" for
// "out/copy.json", "" for "copy.json". Not cleaned: ".." after a symbolic
// link means the link target's parent, which only the system knows.
std::string directoryPrefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links in the last element of `path`, as open() would, so
// that a link stays a link and the file it leads to gets the new bytes. A
// relative link text counts from the link's own directory; a dangling link
// names the file to create. Failures are worded as open() would word them.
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
  const std::string prefix = directoryPrefix(target);
  const char* dir = prefix.empty() ? "." : prefix.c_str();
  const int fd = openRetrying(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// close(2), where an interruption still closes the descriptor (Linux).
int closeDescriptor(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

class TemporaryReplacement final : public ReplacementFile {
 public:
  TemporaryReplacement(std::string path, std::string target, std::string temporary, int fd)
      : path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
  ~TemporaryReplacement() override { discard(); }
  TemporaryReplacement(const TemporaryReplacement&) = delete;
  TemporaryReplacement& operator=(const TemporaryReplacement&) = delete;

  Status write(std::string_view bytes) override {
    if (fd_ < 0) return unusable();
    if (const int err = writeAll(fd_, bytes); err != 0) return fail("write", err);
    return Status();
  }

  Status commit() override {
    if (fd_ < 0) return unusable();
    // Flushed before the rename: otherwise a crash soon after could leave
    // the target's name on an empty file. fsync is also where the system
    // reports write errors it had deferred (network file systems, quotas).
    if (::fsync(fd_) != 0) return fail("write", errno);
    const int closed = closeDescriptor(fd_);
    fd_ = -1;
    if (closed != 0) return fail("close", closed);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail("rename", errno);
    temporary_.clear();
    committed_ = true;
    syncDirectory(target_);
    return Status();
  }

 private:
  Status fail(std::string_view op, int err) {
    failure_ = Status::failure(failureText(op, path_, err));
    discard();
    return failure_;
  }

  // After a failure or a commit nothing more can be written.
  Status unusable() const {
    return committed_ ? Status::failure(failureText("write", path_, EBADF)) : failure_;
  }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  std::string path_;       // as handed in, for the failure texts
  std::string target_;     // the file replaced
  std::string temporary_;  // empty once renamed or removed
  int fd_;
  bool committed_ = false;
  Status failure_;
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

}  // namespace

namespace {

Result<std::unique_ptr<ReplacementFile>> openDirectly(const std::string& path) {
  const int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::failure(failureText("open", path, errno));
  return std::unique_ptr<ReplacementFile>(std::make_unique<DirectFile>(path, fd));
}

}  // namespace

Result<std::unique_ptr<ReplacementFile>> replaceLocalFile(const std::string& path) {
  // What an open of the path would reach, links and all.
  struct stat reached {};
  const bool exists = ::stat(path.c_str(), &reached) == 0;
  if (!exists && errno != ENOENT) return Status::failure(failureText("open", path, errno));
  if (exists && S_ISDIR(reached.st_mode)) return Status::failure(failureText("open", path, EISDIR));
  if (exists && !S_ISREG(reached.st_mode)) return openDirectly(path);

  Result<Target> found = followLinks(path);
  if (!found.ok()) return found.error();
  const Target& target = found.value();
  // A link whose text does not name the file it reaches (/dev/stdout and
  // the other links of /proc to open files) leaves nothing to rename over.
  if (exists && (!target.exists || target.st.st_dev != reached.st_dev || target.st.st_ino != reached.st_ino)) {
    return openDirectly(path);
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
  const std::string name = target.path.substr(prefix.size()).substr(0, kMaxNameStem);
  // A new file gets 0644 under the umask, as open() would give it; an
  // existing one's bits are set below, once the file is ours alone.
  const mode_t createMode = target.exists ? 0600 : 0644;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
    temporary = prefix + "." + name + "." + randomSuffix();
    fd = openRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) return Status::failure(failureText("open", path, errno));
  }
  if (fd < 0) return Status::failure(failureText("open", path, EEXIST));

  if (target.exists) {
    // Best effort: only a privileged user may give a file away, and some
    // file systems have no permission bits at all.
    if (target.st.st_uid != ::geteuid() || target.st.st_gid != ::getegid()) {
      [[maybe_unused]] const int ignored = ::fchown(fd, target.st.st_uid, target.st.st_gid);
    }
    ::fchmod(fd, target.st.st_mode & 07777);
  }
  return std::unique_ptr<ReplacementFile>(
      std::make_unique<TemporaryReplacement>(path, target.path, std::move(temporary), fd));
}

}  // namespace vmfv::internal
