// The copy of a stream in a temporary file that the system deletes when its
// last handle closes. A named pipe (\\.\pipe\NAME) or the console gives
// its bytes to one open alone, and a pipe's server may serve one open only:
// the bytes are drained through the one handle opened here.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/platform/local_files_windows.h"
#include "support/platform/stream_copy.h"
#include "support/platform/temporary_name.h"
#include "support/platform/utf16.h"

namespace vmfv::internal {
namespace {

constexpr DWORD kChunk = DWORD{1} << 18;

std::string utf8(const std::wstring& text) {
  return platform::utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A new file in `dir` that goes when its last handle closes; an invalid
// handle and the error when none can be made.
std::pair<OwnedHandle, DWORD> makeUnnamedFile(const std::wstring& dir) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name =
        dir + L"\\vmfeedvalidator-" + widePath(randomNameSuffix(::GetCurrentProcessId())) + L".tmp";
    OwnedHandle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                   nullptr));
    if (file.valid()) return {std::move(file), 0};
    if (::GetLastError() != ERROR_FILE_EXISTS) return {OwnedHandle(), ::GetLastError()};
  }
  return {OwnedHandle(), DWORD{ERROR_FILE_EXISTS}};
}

// The copy in a file that goes when its last handle closes.
class FileCopy final : public StreamCopy {
 public:
  FileCopy(std::string path, OwnedHandle copy) : path_(std::move(path)), copy_(std::move(copy)) {}

  Result<std::string> read() const override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(copy_.get(), &size)) return Status::failure(failureText("read", path_, ::GetLastError()));
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      // Read at an offset, so that every reading starts from the beginning.
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(done);
      at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(done) >> 32);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, DWORD{1} << 30));
      if (!::ReadFile(copy_.get(), bytes.data() + done, want, &n, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) break;
        return Status::failure(failureText("read", path_, ::GetLastError()));
      }
      if (n == 0) break;
      done += n;
    }
    bytes.resize(done);
    return bytes;
  }

  Result<Bytes> map() const override {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(copy_.get(), &info) != 0;
    const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (known && size >= kMapThreshold) {
      OwnedHandle mapping(::CreateFileMappingW(copy_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
      const void* view = mapping.valid() ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
      HANDLE kept = INVALID_HANDLE_VALUE;
      if (view != nullptr && ::DuplicateHandle(::GetCurrentProcess(), copy_.get(), ::GetCurrentProcess(), &kept, 0,
                                               FALSE, DUPLICATE_SAME_ACCESS)) {
        Bytes bytes = Bytes::adoptMapping(static_cast<const char*>(view), static_cast<size_t>(size),
                                          reinterpret_cast<intptr_t>(kept));
        bytes.setStamp(stampOf(copy_.get(), info));
        return bytes;
      }
      if (view != nullptr) ::UnmapViewOfFile(view);
    }
    Result<std::string> text = read();
    if (!text.ok()) return text.error();
    // Both readings of the copy see the same bytes: its stamp says so.
    Bytes bytes(std::move(text).value());
    if (known) bytes.setStamp(stampOf(copy_.get(), info));
    return bytes;
  }

 private:
  std::string path_;
  OwnedHandle copy_;
};

}  // namespace

std::wstring temporaryDirectory() {
  std::wstring dir(MAX_PATH + 1, L'\0');
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(dir.size()), dir.data());
  dir.resize(length > 0 && length < dir.size() ? length : 0);
  if (dir.empty()) dir = L".";
  if (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) dir.pop_back();
  return dir;
}

namespace {

// The first `size` bytes of the copy, mapped (no stamp: the copy is still
// growing).
Bytes mapPrefix(HANDLE copy, uint64_t size) {
  OwnedHandle mapping(::CreateFileMappingW(copy, nullptr, PAGE_READONLY, static_cast<DWORD>(size >> 32),
                                           static_cast<DWORD>(size), nullptr));
  const void* view = mapping.valid() ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size))
                                     : nullptr;
  if (view == nullptr) return Bytes();
  return Bytes::adoptMapping(static_cast<const char*>(view), static_cast<size_t>(size), Bytes::kNoFile);
}

}  // namespace

Result<std::unique_ptr<StreamCopy>> copyStream(const std::string& path, const StreamWatch& watch) {
  // A pipe shows no attributes, and a device may show a file's: only an
  // open tells them apart from files. Opening a pipe takes it, so the copy
  // is drained through this very handle. What cannot be opened is left to
  // the reading, which reports why.
  OwnedHandle in(::CreateFileW(widePath(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!in.valid() || ::GetFileType(in.get()) == FILE_TYPE_DISK) return std::unique_ptr<StreamCopy>();

  const std::wstring dir = temporaryDirectory();
  auto [copy, error] = makeUnnamedFile(dir);
  if (!copy.valid()) return Status::failure(failureText("copy " + path + " to", utf8(dir), error));
  std::vector<char> buffer(kChunk);
  uint64_t drained = 0;
  uint64_t tellAt = 1;  // the watch hears of the first bytes at once
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in.get(), buffer.data(), kChunk, &n, nullptr)) {
      const DWORD failed = ::GetLastError();
      if (failed == ERROR_BROKEN_PIPE || failed == ERROR_HANDLE_EOF) break;  // the writer is done
      return Status::failure(failureText("read", path, failed));
    }
    if (n == 0) break;
    if (const DWORD failed = writeAll(copy.get(), std::string_view(buffer.data(), n)); failed != 0) {
      return Status::failure(failureText("copy " + path + " to", utf8(dir), failed));
    }
    drained += n;
    if (watch && drained >= tellAt) {
      tellAt = watch(mapPrefix(copy.get(), drained));
      if (tellAt == 0) break;  // the rest is not wanted
    }
  }
  return std::unique_ptr<StreamCopy>(std::make_unique<FileCopy>(path, std::move(copy)));
}

}  // namespace vmfv::internal
