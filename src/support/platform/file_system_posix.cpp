#include "support/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/path_rules.h"
#include "support/platform/local_files_posix.h"

namespace vmfv {

std::string systemReason(int errnoValue) {
  std::string reason = std::strerror(errnoValue);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

const PathStyle kNativePathStyle = PathStyle::kPosix;

// The only mappings are those that mapFile below makes.
void Bytes::release() {
  if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
}

namespace internal {

std::string failureText(std::string_view op, std::string_view path, int err) {
  std::string text;
  text.reserve(op.size() + path.size() + 40);
  text.append(op).append(" ").append(path).append(": ").append(systemReason(err));
  return text;
}

int openRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace internal

namespace {

using internal::failureText;
using internal::openRetrying;

// Below this size a plain read is as cheap as setting up a mapping.
constexpr off_t kMapThreshold = 1 << 20;

class LocalFileSystem final : public FileSystem {
 public:
  Result<std::string> makeAbsolute(std::string_view path) const override {
    if (!path.empty() && path[0] == '/') return cleanPath(path);
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) return Status::failure(systemReason(errno));
      buf.resize(buf.size() * 2);
    }
    std::string joined(buf.data());
    joined.push_back('/');
    joined.append(path);
    return cleanPath(joined);
  }

  Result<std::string> readFile(const std::string& path) const override {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::failure(failureText("open", path, errno));
    struct stat st {};
    std::string bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      bytes.reserve(static_cast<size_t>(st.st_size) + 1);
    }
    // Read to the end whatever the file claims its size is: files in /proc
    // and pipes report 0.
    size_t chunk = 1 << 16;
    for (;;) {
      // Grow only when full: a file whose size was known fits the first
      // reservation, with one spare byte to see the end.
      if (bytes.capacity() == bytes.size()) bytes.reserve(bytes.size() + chunk);
      size_t room = bytes.capacity() - bytes.size();
      size_t old = bytes.size();
      bytes.resize(old + room);
      ssize_t n = ::read(fd, bytes.data() + old, room);
      if (n < 0) {
        if (errno == EINTR) {
          bytes.resize(old);
          continue;
        }
        int err = errno;
        ::close(fd);
        return Status::failure(failureText("read", path, err));
      }
      bytes.resize(old + static_cast<size_t>(n));
      if (n == 0) break;
      if (chunk < (1u << 24)) chunk *= 2;
    }
    ::close(fd);
    return bytes;
  }

  Result<Bytes> mapFile(const std::string& path) const override {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::failure(failureText("open", path, errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kMapThreshold) {
      // MAP_POPULATE maps every page of the (usually cached) file in one go
      // instead of one fault per page.
      void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ,
                       MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p != MAP_FAILED) {
        ::close(fd);
        ::madvise(p, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
        return Bytes::adoptMapping(static_cast<const char*>(p), static_cast<size_t>(st.st_size));
      }
    }
    ::close(fd);
    Result<std::string> text = readFile(path);
    if (!text.ok()) return text.status();
    return Bytes(std::move(text).value());
  }

  Status createDirectories(const std::string& dir) const override {
    std::string clean = cleanPath(dir);
    struct stat st {};
    if (::stat(clean.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Status();
      return Status::failure(failureText("mkdir", clean, ENOTDIR));
    }
    // Create each missing prefix in turn, from the top.
    size_t pos = 0;
    while (pos != std::string::npos) {
      pos = clean.find('/', pos + 1);
      std::string prefix = clean.substr(0, pos);
      if (prefix.empty()) continue;
      if (::mkdir(prefix.c_str(), 0755) == 0) continue;
      int err = errno;
      if (err == EEXIST) {
        if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        return Status::failure(failureText("mkdir", prefix, ENOTDIR));
      }
      return Status::failure(failureText("mkdir", prefix, err));
    }
    return Status();
  }

  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    return internal::replaceLocalFile(path);
  }

  Result<std::unique_ptr<FileSystem>> keepStreamCopy(const std::string& path) const override {
    return internal::keepLocalStreamCopy(*this, path);
  }
};

}  // namespace

const FileSystem& localFileSystem() {
  static const LocalFileSystem fs;
  return fs;
}

}  // namespace vmfv
