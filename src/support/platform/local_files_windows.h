// Pieces of the local (Windows) file system that have a file of their own:
// replacing a file whole, and keeping a copy of a stream (stream_copy.h). Internal to the
// support module; use support/file_system.h instead.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/file_system.h"
#include "support/status.h"

namespace vmfv::internal {

// The path as UTF-16, for the system's calls.
std::wstring widePath(std::string_view path);

// "OP PATH: reason", for a reason or a Windows error code.
std::string failureText(std::string_view op, std::string_view path, std::string_view reason);
std::string failureText(std::string_view op, std::string_view path, DWORD error);

inline constexpr std::string_view kIsADirectory = "is a directory";
inline constexpr std::string_view kNotADirectory = "not a directory";

bool isDirectory(const std::wstring& path);

// A handle closed when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~OwnedHandle() { reset(); }

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  // Closes now, for a caller that needs to know whether closing failed.
  bool close() { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Writes all bytes. Returns 0, or the error of the write that failed.
DWORD writeAll(HANDLE file, std::string_view bytes);

// The stamp of the open file `file`, from what GetFileInformationByHandle
// told of it and its change time.
FileStamp stampOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info);

// Below this size a plain read is as cheap as setting up a mapping.
inline constexpr uint64_t kMapThreshold = 1 << 20;

// LocalFileSystem::replaceFile.
Result<std::unique_ptr<ReplacementFile>> replaceLocalFile(const std::string& path);

// %TMP%, %TEMP% or the system's choice, without the closing separator.
std::wstring temporaryDirectory();

}  // namespace vmfv::internal
