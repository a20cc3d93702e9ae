#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "support/file_system.h"
#include "support/kept_copy.h"
#include "support/path_rules.h"
#include "support/platform/local_files_windows.h"
#include "support/platform/utf16.h"

namespace vmfv {

const PathStyle kNativePathStyle = PathStyle::kDriveLetter;

namespace {

// Reasons with a POSIX counterpart read as on POSIX systems.
std::string_view posixWording(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "no such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case WSAEACCES:
      return "permission denied";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return "file exists";
    case ERROR_DIRECTORY:
      return "not a directory";
    case ERROR_DIR_NOT_EMPTY:
      return "directory not empty";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "no space left on device";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "cannot allocate memory";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "too many open files";
    case ERROR_FILENAME_EXCED_RANGE:
      return "file name too long";
    case ERROR_WRITE_PROTECT:
      return "read-only file system";
    case ERROR_INVALID_PARAMETER:
      return "invalid argument";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return "broken pipe";
    case WSAECONNREFUSED:
      return "connection refused";
    case WSAECONNRESET:
      return "connection reset by peer";
    case WSAETIMEDOUT:
      return "connection timed out";
    case WSAENETUNREACH:
      return "network is unreachable";
    case WSAEHOSTUNREACH:
      return "no route to host";
    case WSAEADDRNOTAVAIL:
      return "cannot assign requested address";
    default:
      return {};
  }
}

// The system's own message: English where the system has it, else in the
// user's language; one line, without the closing period.
std::string systemMessage(DWORD error) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_ALLOCATE_BUFFER;
  LPWSTR buffer = nullptr;
  DWORD length = 0;
  for (DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    length = ::FormatMessageW(flags, nullptr, error, language, reinterpret_cast<LPWSTR>(&buffer), 0,
                              nullptr);
    if (length != 0) break;
  }
  if (length == 0) return "error " + std::to_string(error);
  std::string text = platform::utf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
  ::LocalFree(buffer);
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::string systemReason(int errorNumber) {
  const DWORD error = static_cast<DWORD>(errorNumber);
  if (std::string_view words = posixWording(error); !words.empty()) return std::string(words);
  return systemMessage(error);
}

namespace internal {

std::wstring widePath(std::string_view path) {
  const std::u16string units = platform::utf16FromUtf8(path);
  return std::wstring(units.begin(), units.end());
}

std::string failureText(std::string_view op, std::string_view path, std::string_view reason) {
  std::string text;
  text.reserve(op.size() + path.size() + reason.size() + 3);
  text.append(op).append(" ").append(path).append(": ").append(reason);
  return text;
}

std::string failureText(std::string_view op, std::string_view path, DWORD error) {
  return failureText(op, path, systemReason(static_cast<int>(error)));
}

bool isDirectory(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DWORD writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

FileStamp stampOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp.modifiedNs = static_cast<int64_t>(
      ((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime) * 100);
  // The change time moves with every write and every change of the file's
  // attributes, and SetFileTime can set it back only with a handle opened
  // for that; file systems without one leave it 0, the same every time.
  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    stamp.changedNs = basic.ChangeTime.QuadPart * 100;
  }
  return stamp;
}

}  // namespace internal

using internal::stampOf;

// Windows refuses to shorten a file while a view of it is open, so a mapped
// feed cannot lose pages under the reader: nothing is watched for that.
Bytes Bytes::adoptMapping(const char* data, size_t size, intptr_t file) {
  Bytes b;
  b.mapped_ = data;
  b.mappedSize_ = size;
  b.file_ = file;
  return b;
}

// The only mappings are those that mapFile below makes.
void Bytes::unmap() {
  if (mapped_ != nullptr) ::UnmapViewOfFile(mapped_);
  if (file_ != kNoFile) ::CloseHandle(reinterpret_cast<HANDLE>(file_));
  mapped_ = nullptr;
  mappedSize_ = 0;
  file_ = kNoFile;
}

// Pages of a view that leave the process's working set stay in the system's
// file cache and come back on the next touch, as on POSIX systems. Windows
// takes them out on VirtualUnlock of pages that were never locked; MEM_RESET
// says the same to systems that ignore that (Wine, which gives the pages
// back as madvise does on Linux). The view is a read-only one of a file, so
// neither can change what its pages read.
void Bytes::release(size_t from, size_t to) const {
  if (mapped_ == nullptr || from >= to) return;
  to = std::min(to, mappedSize_);
  if (from >= to) return;
  char* const at = const_cast<char*>(mapped_) + from;
  ::VirtualUnlock(at, to - from);
  ::VirtualAlloc(at, to - from, MEM_RESET, PAGE_READONLY);
}

void Bytes::prefetch(size_t from, size_t to) const {
  (void)from;
  (void)to;
}

bool Bytes::damaged() const {
  if (file_ == kNoFile || !stamp_.has_value()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(reinterpret_cast<HANDLE>(file_), &info)) return true;
  return stampOf(reinterpret_cast<HANDLE>(file_), info) != *stamp_;
}

namespace {

using internal::kMapThreshold;
// ReadFile and WriteFile take 32-bit counts.
constexpr DWORD kMaxTransfer = DWORD{1} << 30;

using internal::failureText;
using internal::isDirectory;
using internal::kIsADirectory;
using internal::kNotADirectory;
using internal::OwnedHandle;
using internal::widePath;

struct OpenedFile {
  OwnedHandle handle;
  BY_HANDLE_FILE_INFORMATION info{};
};

// Opens a file for reading. Directories open too, as on POSIX systems, so
// that reading one fails as "read PATH: is a directory". Others may go on
// reading, writing, renaming or deleting the file meanwhile, as they may on
// POSIX systems.
Result<OpenedFile> openForReading(const std::string& path) {
  const std::wstring wide = widePath(path);
  OpenedFile file;
  file.handle = OwnedHandle(::CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.handle.valid()) return Status::failure(failureText("open", path, ::GetLastError()));
  if (!::GetFileInformationByHandle(file.handle.get(), &file.info)) file.info = {};
  if ((file.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::failure(failureText("read", path, kIsADirectory));
  }
  return file;
}

uint64_t fileSize(const BY_HANDLE_FILE_INFORMATION& info) {
  return (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

Result<std::string> readOpened(const std::string& path, const OpenedFile& file, uint64_t limit = UINT64_MAX) {
  std::string bytes;
  // Read to the end whatever the file claims its size is: pipes and devices
  // report none. A known size fits the first reservation, with one spare
  // byte to see the end.
  const uint64_t size = fileSize(file.info);
  if (size > 0 && size <= limit && size < SIZE_MAX - 1) bytes.reserve(static_cast<size_t>(size) + 1);
  size_t chunk = 1 << 16;
  for (;;) {
    if (bytes.capacity() == bytes.size()) bytes.reserve(bytes.size() + chunk);
    const size_t old = bytes.size();
    const DWORD room = static_cast<DWORD>(std::min<size_t>(bytes.capacity() - old, kMaxTransfer));
    bytes.resize(old + room);
    DWORD n = 0;
    if (!::ReadFile(file.handle.get(), bytes.data() + old, room, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      bytes.resize(old);
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;  // the writer is done
      return Status::failure(failureText("read", path, error));
    }
    bytes.resize(old + n);
    if (n == 0) break;
    if (bytes.size() > limit) return Status::failure(largerThanText(path, limit));
    if (chunk < (size_t{1} << 24)) chunk *= 2;
  }
  return bytes;
}

// The bytes of an open file: mapped when a large file on disk, else read.
Result<Bytes> mapOpened(const std::string& path, const OpenedFile& file, uint64_t limit = UINT64_MAX) {
  const uint64_t size = fileSize(file.info);
  const bool onDisk = ::GetFileType(file.handle.get()) == FILE_TYPE_DISK;
  if (onDisk && size >= kMapThreshold) {
    OwnedHandle mapping(::CreateFileMappingW(file.handle.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (mapping.valid()) {
      // The view keeps the mapping open by itself; the file's handle is
      // kept to tell later whether the file has changed.
      const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
      if (view != nullptr) {
        HANDLE kept = INVALID_HANDLE_VALUE;
        ::DuplicateHandle(::GetCurrentProcess(), file.handle.get(), ::GetCurrentProcess(), &kept, 0, FALSE,
                          DUPLICATE_SAME_ACCESS);
        Bytes bytes = Bytes::adoptMapping(
            static_cast<const char*>(view), static_cast<size_t>(size),
            kept == INVALID_HANDLE_VALUE ? Bytes::kNoFile : reinterpret_cast<intptr_t>(kept));
        bytes.setStamp(stampOf(file.handle.get(), file.info));
        return bytes;
      }
    }
  }
  Result<std::string> text = readOpened(path, file, limit);
  if (!text.ok()) return text.error();
  Bytes bytes(std::move(text).value());
  if (onDisk) bytes.setStamp(stampOf(file.handle.get(), file.info));
  return bytes;
}

class LocalFileSystem final : public FileSystem {
 public:
  Result<std::string> makeAbsolute(std::string_view path) const override {
    const std::wstring wide = widePath(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (length == 0) return Status::failure(systemReason(static_cast<int>(::GetLastError())));
      if (length < full.size()) {
        full.resize(length);
        break;
      }
      full.resize(length);  // too small: length is the size needed, terminator included
    }
    return cleanPath(platform::utf8FromUtf16(std::u16string(full.begin(), full.end())),
                     PathStyle::kDriveLetter);
  }

  Result<std::string> readFile(const std::string& path) const override {
    Result<OpenedFile> file = openForReading(path);
    if (!file.ok()) return file.error();
    return readOpened(path, file.value());
  }

  Result<Bytes> mapFile(const std::string& path) const override {
    Result<OpenedFile> opened = openForReading(path);
    if (!opened.ok()) return opened.error();
    return mapOpened(path, opened.value());
  }

  Result<Bytes> mapRegularFile(const std::string& path, uint64_t maxBytes) const override {
    // A device (NUL, CON), a pipe or a socket answers an open and then
    // tells what it is.
    Result<OpenedFile> opened = openForReading(path);
    if (!opened.ok()) return opened.error();
    const OpenedFile& file = opened.value();
    if (::GetFileType(file.handle.get()) != FILE_TYPE_DISK) {
      return Status::failure(failureText("read", path, std::string_view("not a regular file")));
    }
    if (fileSize(file.info) > maxBytes) return Status::failure(largerThanText(path, maxBytes));
    return mapOpened(path, file, maxBytes);
  }

  Status createDirectories(const std::string& dir) const override {
    const std::string clean = cleanPath(dir, PathStyle::kDriveLetter);
    const DWORD attributes = ::GetFileAttributesW(widePath(clean).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Status();
      return Status::failure(failureText("mkdir", clean, kNotADirectory));
    }
    // Create each missing prefix in turn, from the top; the drive or share
    // the path starts at is not created.
    const size_t root = pathRootLength(clean, PathStyle::kDriveLetter);
    for (size_t end = root; end < clean.size();) {
      end = clean.find('\\', end + 1);
      if (end == std::string::npos) end = clean.size();
      const std::string prefix = clean.substr(0, end);
      const std::wstring wide = widePath(prefix);
      if (::CreateDirectoryW(wide.c_str(), nullptr)) continue;
      const DWORD error = ::GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) {
        // Windows reports an existing name, and sometimes a protected
        // existing directory, this way.
        if (isDirectory(wide)) continue;
        if (error == ERROR_ALREADY_EXISTS) {
          return Status::failure(failureText("mkdir", prefix, kNotADirectory));
        }
      }
      return Status::failure(failureText("mkdir", prefix, error));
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
};

}  // namespace

const FileSystem& localFileSystem() {
  static const LocalFileSystem fs;
  return fs;
}

}  // namespace vmfv
