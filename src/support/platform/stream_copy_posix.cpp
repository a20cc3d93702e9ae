// A copy of a feed that can be read only once. A run reads the feed twice
// (the syntax check, then the validator), and a pipe, a process
// substitution or a terminal gives its bytes to the first read alone. The
// bytes are drained once into an unnamed temporary file, so that memory
// does not grow with the feed and nothing is left on disk when the process
// ends, however it ends.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/file_system.h"
#include "support/platform/local_files_posix.h"

namespace vmfv::internal {
namespace {

constexpr size_t kChunk = size_t{1} << 18;
// Below this size a plain read is as cheap as setting up a mapping.
constexpr off_t kMapThreshold = 1 << 20;

// $TMPDIR when set, else /tmp.
std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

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

// Answers reads of one path from the kept copy; everything else goes to the
// file system underneath.
class KeptCopyFileSystem final : public FileSystem {
 public:
  KeptCopyFileSystem(const FileSystem& base, std::string path, int fd)
      : base_(base), path_(std::move(path)), fd_(fd) {}
  ~KeptCopyFileSystem() override { ::close(fd_); }
  KeptCopyFileSystem(const KeptCopyFileSystem&) = delete;
  KeptCopyFileSystem& operator=(const KeptCopyFileSystem&) = delete;

  PathStyle pathStyle() const override { return base_.pathStyle(); }
  Result<std::string> makeAbsolute(std::string_view path) const override { return base_.makeAbsolute(path); }

  Result<std::string> readFile(const std::string& path) const override {
    if (path != path_) return base_.readFile(path);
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

  Result<Bytes> mapFile(const std::string& path) const override {
    if (path != path_) return base_.mapFile(path);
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
    Result<std::string> text = readFile(path);
    if (!text.ok()) return text.error();
    // Both readings of the copy see the same bytes: its stamp says so.
    Bytes bytes(std::move(text).value());
    if (::fstat(fd_, &st) == 0) bytes.setStamp(stampOf(st));
    return bytes;
  }

  Status createDirectories(const std::string& dir) const override { return base_.createDirectories(dir); }

  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    return base_.replaceFile(path);
  }

  Result<std::unique_ptr<FileSystem>> keepStreamCopy(const std::string& path) const override {
    if (path == path_) return std::unique_ptr<FileSystem>();  // already kept
    return base_.keepStreamCopy(path);
  }

 private:
  const FileSystem& base_;
  std::string path_;
  int fd_;
};

}  // namespace

Result<std::unique_ptr<FileSystem>> keepLocalStreamCopy(const FileSystem& base, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    return std::unique_ptr<FileSystem>();
  }
  const std::string dir = temporaryDirectory();
  const int copy = makeUnnamedFile(dir);
  if (copy < 0) return Status::failure(failureText("copy " + path + " to", dir, errno));
  auto kept = std::make_unique<KeptCopyFileSystem>(base, path, copy);

  const int in = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::failure(failureText("open", path, errno));
  std::vector<char> buffer(kChunk);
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
  }
  ::close(in);
  return std::unique_ptr<FileSystem>(std::move(kept));
}

}  // namespace vmfv::internal
