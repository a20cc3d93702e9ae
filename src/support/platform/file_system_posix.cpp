#include "support/file_system.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "support/kept_copy.h"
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

namespace {

// A file cut short while it is mapped takes its lost pages with it, and
// touching them raises SIGBUS. The mappings of files we read are registered
// here; the handler puts zero pages where the lost ones were and marks the
// mapping damaged, so that the reader meets bytes no JSON text holds and
// then asks Bytes::damaged() before it trusts anything it read.
struct Guarded {
  std::atomic<const char*> begin{nullptr};
  std::atomic<size_t> size{0};
  std::atomic<bool> damaged{false};
};
constexpr int kGuardSlots = 16;
Guarded guarded[kGuardSlots];
struct sigaction previousBusAction;
std::atomic<bool> busHandlerInstalled{false};

void onBusError(int signal, siginfo_t* info, void* context) {
  const char* at = static_cast<const char*>(info->si_addr);
  for (Guarded& g : guarded) {
    const char* begin = g.begin.load(std::memory_order_acquire);
    const size_t size = g.size.load(std::memory_order_acquire);
    if (begin == nullptr || at < begin || at >= begin + size) continue;
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    char* from = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page - 1));
    const size_t length = static_cast<size_t>(begin + size - from);
    if (::mmap(from, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
      break;
    }
    g.damaged.store(true, std::memory_order_release);
    return;
  }
  // Not one of ours: whoever handled the signal before us decides.
  if (previousBusAction.sa_flags & SA_SIGINFO) {
    if (previousBusAction.sa_sigaction != nullptr) return previousBusAction.sa_sigaction(signal, info, context);
  } else if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
    return previousBusAction.sa_handler(signal);
  }
  ::signal(SIGBUS, SIG_DFL);
  ::raise(SIGBUS);
}

int guardMapping(const char* begin, size_t size) {
  if (!busHandlerInstalled.exchange(true)) {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousBusAction);
  }
  for (int i = 0; i < kGuardSlots; ++i) {
    const char* expected = nullptr;
    if (guarded[i].begin.compare_exchange_strong(expected, reinterpret_cast<const char*>(1))) {
      guarded[i].size.store(size);
      guarded[i].damaged.store(false);
      guarded[i].begin.store(begin, std::memory_order_release);
      return i;
    }
  }
  return -1;  // more mappings than slots: unguarded, as any mapping is
}

void unguardMapping(int slot) {
  if (slot < 0) return;
  guarded[slot].size.store(0);
  guarded[slot].begin.store(nullptr, std::memory_order_release);
}

}  // namespace

Bytes Bytes::adoptMapping(const char* data, size_t size, intptr_t file) {
  Bytes b;
  b.mapped_ = data;
  b.mappedSize_ = size;
  b.file_ = file;
  b.guard_ = guardMapping(data, size);
  return b;
}

void Bytes::unmap() {
  if (mapped_ != nullptr) {
    unguardMapping(guard_);
    ::munmap(const_cast<char*>(mapped_), mappedSize_);
  }
  if (file_ != kNoFile) ::close(static_cast<int>(file_));
  mapped_ = nullptr;
  mappedSize_ = 0;
  file_ = kNoFile;
  guard_ = -1;
}

namespace {

// The whole pages within [from, to) of the mapping at base, or an empty range.
std::pair<char*, size_t> wholePages(const char* base, size_t size, size_t from, size_t to) {
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  to = std::min(to, size);
  const uintptr_t first = (reinterpret_cast<uintptr_t>(base) + from + page - 1) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(base) + to) & ~(page - 1);
  if (from >= to || last <= first) return {nullptr, 0};
  return {reinterpret_cast<char*>(first), static_cast<size_t>(last - first)};
}

}  // namespace

void Bytes::release(size_t from, size_t to) const {
  if (mapped_ == nullptr) return;
  auto [at, length] = wholePages(mapped_, mappedSize_, from, to);
  if (length != 0) ::madvise(at, length, MADV_DONTNEED);
}

void Bytes::prefetch(size_t from, size_t to) const {
  if (mapped_ == nullptr) return;
  // Rounded outwards: a partial page at either end is wanted too.
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  from -= (reinterpret_cast<uintptr_t>(mapped_) + from) & (page - 1);
  auto [at, length] = wholePages(mapped_, mappedSize_, from, to + page - 1);
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
  // Maps the pages in one go instead of one fault at a time; kernels that
  // do not know the request just leave the faults to come.
  if (length != 0 && ::madvise(at, length, MADV_POPULATE_READ) != 0) ::madvise(at, length, MADV_WILLNEED);
}

bool Bytes::damaged() const {
  if (guard_ >= 0 && guarded[guard_].damaged.load(std::memory_order_acquire)) return true;
  // Bytes past a new end within the last page read as zeros without any
  // signal, and bytes changed in place read as they are now: the file's
  // size and time of change tell.
  struct stat st {};
  if (file_ == kNoFile || !stamp_.has_value()) return false;
  if (::fstat(static_cast<int>(file_), &st) != 0) return true;
  return internal::stampOf(st) != *stamp_;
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

FileStamp stampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.file = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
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
using internal::kMapThreshold;
using internal::stampOf;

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
    const bool known = ::fstat(fd, &st) == 0;
    Result<std::string> bytes = readOpened(path, fd, known ? &st : nullptr);
    ::close(fd);
    return bytes;
  }

  Result<Bytes> mapFile(const std::string& path) const override {
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Status::failure(failureText("open", path, errno));
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    return mapOpened(path, fd, known ? &st : nullptr);
  }

  Result<Bytes> mapRegularFile(const std::string& path, uint64_t maxBytes) const override {
    // Opened without waiting: a named pipe without a writer would hold an
    // ordinary open for ever.
    const int fd = openRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Status::failure(failureText("open", path, errno));
    struct stat st {};
    std::string refused;
    if (::fstat(fd, &st) != 0) {
      refused = failureText("read", path, errno);
    } else if (S_ISDIR(st.st_mode)) {
      refused = failureText("read", path, EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
      refused = "read " + path + ": not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
      refused = largerThanText(path, maxBytes);
    }
    if (!refused.empty()) {
      ::close(fd);
      return Status::failure(refused);
    }
    return mapOpened(path, fd, &st, maxBytes);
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

  Result<std::unique_ptr<FileSystem>> keepStreamCopy(const std::string& path,
                                                     const StreamWatch& watch) const override {
    return internal::keepLocalStreamCopy(*this, path, watch);
  }

 private:
  // Reads the open file `fd` to its end, whatever it claims its size is
  // (files in /proc and pipes report 0), but not beyond `limit` bytes.
  static Result<std::string> readOpened(const std::string& path, int fd, const struct stat* st,
                                        uint64_t limit = UINT64_MAX) {
    std::string bytes;
    if (st != nullptr && S_ISREG(st->st_mode) && st->st_size > 0 && static_cast<uint64_t>(st->st_size) <= limit) {
      bytes.reserve(static_cast<size_t>(st->st_size) + 1);
    }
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
        return Status::failure(failureText("read", path, errno));
      }
      bytes.resize(old + static_cast<size_t>(n));
      if (n == 0) break;
      if (bytes.size() > limit) return Status::failure(largerThanText(path, limit));
      if (chunk < (1u << 24)) chunk *= 2;
    }
    return bytes;
  }

  // The bytes of the open file `fd`, which it takes: mapped when a large
  // regular file, else read.
  static Result<Bytes> mapOpened(const std::string& path, int fd, const struct stat* st,
                                 uint64_t limit = UINT64_MAX) {
    const bool regular = st != nullptr && S_ISREG(st->st_mode);
    if (regular && st->st_size >= kMapThreshold) {
      // Pages are brought in by the reader ahead of use (Bytes::prefetch)
      // and given back behind it (Bytes::release): a mapping of any size
      // then holds only a window of the file in memory.
      void* p = ::mmap(nullptr, static_cast<size_t>(st->st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        // The file stays open: damaged() asks it whether it has changed.
        Bytes bytes = Bytes::adoptMapping(static_cast<const char*>(p), static_cast<size_t>(st->st_size), fd);
        bytes.setStamp(stampOf(*st));
        return bytes;
      }
    }
    Result<std::string> text = readOpened(path, fd, st, limit);
    ::close(fd);
    if (!text.ok()) return text.error();
    Bytes bytes(std::move(text).value());
    if (regular) bytes.setStamp(stampOf(*st));
    return bytes;
  }
};

}  // namespace

const FileSystem& localFileSystem() {
  static const LocalFileSystem fs;
  return fs;
}

}  // namespace vmfv
