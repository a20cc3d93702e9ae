// The copy of a stream in an unnamed file: O_TMPFILE where the kernel and
// the file system have it, else a file unlinked as soon as it is made.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/platform/local_files_posix.h"
#include "support/platform/stream_copy.h"

namespace vmfv::internal {
namespace {

constexpr size_t kChunk = size_t{1} << 18;

// An unnamed file in `dir`, open for reading and writing; -1 and errno set
// when none can be made.
int makeUnnamedFile(const std::string& dir) {
#ifdef O_TMPFILE
  const int fd = openRetrying(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Older kernels and some file systems have no O_TMPFILE; a missing or
  // unwritable directory fails the same way below.
#endif
  std::string name = dir + "/vmfeedvalidator-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) return -1;
  ::unlink(name.c_str());
  return named;
}

// The copy in the unnamed file `fd`, which it closes.
class FileCopy final : public StreamCopy {
 public:
  FileCopy(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~FileCopy() override { ::close(fd_); }
  FileCopy(const FileCopy&) = delete;
  FileCopy& operator=(const FileCopy&) = delete;

  Result<std::string> read() const override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::failure(failureText("read", path_, errno));
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::failure(failureText("read", path_, errno));
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

  Result<Bytes> map() const override {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size >= kMapThreshold) {
      void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd_, 0);
      const int fd = p != MAP_FAILED ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
      if (fd >= 0) {
        Bytes bytes = Bytes::adoptMapping(static_cast<const char*>(p), static_cast<size_t>(st.st_size), fd);
        bytes.setStamp(stampOf(st));
        return bytes;
      }
      if (p != MAP_FAILED) ::munmap(p, static_cast<size_t>(st.st_size));
    }
    Result<std::string> text = read();
    if (!text.ok()) return text.error();
    Bytes bytes(std::move(text).value());
    if (::fstat(fd_, &st) == 0) bytes.setStamp(stampOf(st));
    return bytes;
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

namespace {

// The first `size` bytes of the copy in `fd`, mapped (no stamp: the copy
// is still growing).
Bytes mapPrefix(int fd, size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return Bytes();
  return Bytes::adoptMapping(static_cast<const char*>(p), size, Bytes::kNoFile);
}

}  // namespace

Result<std::unique_ptr<StreamCopy>> copyStream(const std::string& path, const StreamWatch& watch) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    return std::unique_ptr<StreamCopy>();
  }
  const std::string dir = temporaryDirectory();
  const int copy = makeUnnamedFile(dir);
  if (copy < 0) return Status::failure(failureText("copy " + path + " to", dir, errno));
  auto kept = std::make_unique<FileCopy>(path, copy);

  const int in = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::failure(failureText("open", path, errno));
  std::vector<char> buffer(kChunk);
  uint64_t drained = 0;
  uint64_t tellAt = 1;  // the watch hears of the first bytes at once
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(in);
      return Status::failure(failureText("read", path, err));
    }
    if (n == 0) break;
    if (const int err = writeAll(copy, std::string_view(buffer.data(), static_cast<size_t>(n))); err != 0) {
      ::close(in);
      return Status::failure(failureText("copy " + path + " to", dir, err));
    }
    drained += static_cast<uint64_t>(n);
    if (watch && drained >= tellAt) {
      tellAt = watch(mapPrefix(copy, static_cast<size_t>(drained)));
      if (tellAt == 0) break;  // the rest is not wanted
    }
  }
  ::close(in);
  return std::unique_ptr<StreamCopy>(std::move(kept));
}

}  // namespace vmfv::internal
