// Replacing a file whole, with Windows' own calls. The bytes go to a
// temporary file in the target's directory, which is flushed to disk and then
// put in the target's place: ReplaceFileW for an existing target (it keeps
// the target's attributes, security and alternate streams), MoveFileExW for a
// new one. A write that fails half way leaves the target as it was, and a
// reader of the target sees the old file or the whole new one. An existing
// target reached through symbolic links (or junctions) is the file at the end
// of them: that file is replaced, in its own directory, and the links stay.
//
// The temporary file is marked for deletion from the moment it exists, and
// the mark is taken back only to put it in place: a process ended on the way
// (Ctrl-C, a closed console, the task manager) leaves nothing behind.
//
// A file with other hard links, or in a directory where we may not make a
// file, would lose those links or could not be replaced: there the whole
// copy is made first in a temporary file (beside the target, or in the
// temporary directory), then written into the target itself; should that
// write fail, the copy is kept and the failure text says where.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/file_system.h"
#include "support/platform/local_files_windows.h"
#include "support/platform/temporary_name.h"
#include "support/platform/utf16.h"

namespace vmfv::internal {

namespace {

// The longest part of the target's name kept in the temporary name, leaving
// room for the dot and the suffix within the 255-unit name limit.
constexpr size_t kMaxNameStem = 200;
constexpr int kNameAttempts = 100;
constexpr size_t kCopyChunk = size_t{1} << 20;

std::string randomSuffix() { return randomNameSuffix(static_cast<uint64_t>(::GetCurrentProcessId())); }

// Marks an open file for deletion when its last handle closes, or takes the
// mark back. The handle must have been opened with DELETE access.
bool markForDeletion(HANDLE file, bool mark) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = mark ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A new file `prefix` + a random suffix, open for reading and writing and
// marked for deletion; its name in `name`. An invalid handle and the error
// when none can be made.
std::pair<OwnedHandle, DWORD> makeTemporary(const std::wstring& prefix, std::wstring& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = prefix + widePath(randomSuffix());
    OwnedHandle file(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
      // Best effort: a file system that cannot mark it leaves it to the
      // destructor, as before.
      markForDeletion(file.get(), true);
      return {std::move(file), 0};
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS) return {OwnedHandle(), error};
  }
  return {OwnedHandle(), DWORD{ERROR_FILE_EXISTS}};
}

std::string utf8(const std::wstring& text) {
  return platform::utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

class TemporaryReplacement final : public ReplacementFile {
 public:
  TemporaryReplacement(std::string path, std::wstring target, std::wstring temporary, bool targetExists,
                       OwnedHandle file)
      : path_(std::move(path)),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        targetExists_(targetExists),
        file_(std::move(file)) {}
  ~TemporaryReplacement() override { discard(); }
  TemporaryReplacement(const TemporaryReplacement&) = delete;
  TemporaryReplacement& operator=(const TemporaryReplacement&) = delete;

  Status write(std::string_view bytes) override {
    if (!file_.valid()) return unusable();
    if (const DWORD error = writeAll(file_.get(), bytes); error != 0) return fail("write", error);
    return Status();
  }

  Status commit() override {
    if (!file_.valid()) return unusable();
    // Flushed before the swap, so that a crash soon after cannot leave the
    // target's name on an empty file; also where deferred write errors
    // (network shares, quotas) come out.
    if (!::FlushFileBuffers(file_.get())) return fail("write", ::GetLastError());
    markForDeletion(file_.get(), false);
    if (!file_.close()) return fail("close", ::GetLastError());
    if (!swapIn()) return fail("rename", ::GetLastError());
    temporary_.clear();
    committed_ = true;
    return Status();
  }

 private:
  bool swapIn() {
    if (targetExists_ && ::ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return true;
    }
    // A new target, or one that went away meanwhile.
    return ::MoveFileExW(temporary_.c_str(), target_.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  Status fail(std::string_view op, DWORD error) {
    failure_ = Status::failure(failureText(op, path_, error));
    discard();
    return failure_;
  }

  // After a failure or a commit nothing more can be written.
  Status unusable() const {
    return committed_ ? Status::failure(failureText("write", path_, DWORD{ERROR_INVALID_HANDLE})) : failure_;
  }

  void discard() {
    file_ = OwnedHandle();  // marked: the system deletes it now
    if (!temporary_.empty()) ::DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }

  std::string path_;        // as handed in, for the failure texts
  std::wstring target_;     // the file replaced
  std::wstring temporary_;  // empty once swapped in or removed
  bool targetExists_;
  OwnedHandle file_;
  bool committed_ = false;
  Status failure_;
};

// The copy is made whole in a temporary file, then written into the target
// in place: the target keeps its links and its other names.
class InPlaceReplacement final : public ReplacementFile {
 public:
  InPlaceReplacement(std::string path, std::wstring target, std::wstring temporary, OwnedHandle file)
      : path_(std::move(path)), target_(std::move(target)), temporary_(std::move(temporary)), file_(std::move(file)) {}
  InPlaceReplacement(const InPlaceReplacement&) = delete;
  InPlaceReplacement& operator=(const InPlaceReplacement&) = delete;

  Status write(std::string_view bytes) override {
    if (!file_.valid()) return unusable();
    if (const DWORD error = writeAll(file_.get(), bytes); error != 0) return fail("write", error);
    size_ += bytes.size();
    return Status();
  }

  Status commit() override {
    if (!file_.valid()) return unusable();
    // Until the target is opened nothing of it has changed.
    OwnedHandle target(::CreateFileW(target_.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!target.valid()) return fail("open", ::GetLastError());
    DWORD error = writeInto(target.get());
    if (!target.close() && error == 0) error = ::GetLastError();
    if (error != 0) {
      // The target may now hold part of the copy: the whole copy stays.
      std::string kept = " (the complete copy is kept in " + utf8(temporary_) + ")";
      if (!markForDeletion(file_.get(), false)) {
        kept = " (the complete copy could not be kept: " + systemReason(static_cast<int>(::GetLastError())) + ")";
      }
      failure_ = Status::failure(failureText("write", path_, error) + kept);
      file_ = OwnedHandle();
      return failure_;
    }
    file_ = OwnedHandle();  // marked: the system deletes it now
    committed_ = true;
    return Status();
  }

 private:
  // The temporary's bytes over the target's from its start, then the
  // target cut to their length and flushed. Returns 0 or the error.
  DWORD writeInto(HANDLE target) const {
    std::vector<char> buffer(kCopyChunk);
    for (uint64_t done = 0; done < size_;) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(done);
      at.OffsetHigh = static_cast<DWORD>(done >> 32);
      DWORD n = 0;
      const DWORD want = static_cast<DWORD>(std::min<uint64_t>(buffer.size(), size_ - done));
      if (!::ReadFile(file_.get(), buffer.data(), want, &n, &at)) return ::GetLastError();
      if (n == 0) return DWORD{ERROR_HANDLE_EOF};
      OVERLAPPED to{};
      to.Offset = static_cast<DWORD>(done);
      to.OffsetHigh = static_cast<DWORD>(done >> 32);
      DWORD written = 0;
      if (!::WriteFile(target, buffer.data(), n, &written, &to)) return ::GetLastError();
      if (written != n) return DWORD{ERROR_HANDLE_DISK_FULL};
      done += n;
    }
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size_);
    if (!::SetFilePointerEx(target, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(target)) return ::GetLastError();
    if (!::FlushFileBuffers(target)) return ::GetLastError();
    return 0;
  }

  Status fail(std::string_view op, DWORD error) {
    failure_ = Status::failure(failureText(op, path_, error));
    file_ = OwnedHandle();
    return failure_;
  }

  Status unusable() const {
    return committed_ ? Status::failure(failureText("write", path_, DWORD{ERROR_INVALID_HANDLE})) : failure_;
  }

  std::string path_;
  std::wstring target_;
  std::wstring temporary_;
  OwnedHandle file_;  // marked for deletion until it is to be kept
  uint64_t size_ = 0;
  bool committed_ = false;
  Status failure_;
};

// A device or a pipe ("NUL", "CON", "\\.\pipe\name"): written as it is.
class DirectFile final : public ReplacementFile {
 public:
  DirectFile(std::string path, OwnedHandle file) : path_(std::move(path)), file_(std::move(file)) {}

  Status write(std::string_view bytes) override {
    if (!file_.valid()) return Status::failure(failureText("write", path_, DWORD{ERROR_INVALID_HANDLE}));
    if (const DWORD error = writeAll(file_.get(), bytes); error != 0) {
      return Status::failure(failureText("write", path_, error));
    }
    return Status();
  }

  Status commit() override {
    if (!file_.valid()) return Status::failure(failureText("close", path_, DWORD{ERROR_INVALID_HANDLE}));
    if (!file_.close()) return Status::failure(failureText("close", path_, ::GetLastError()));
    return Status();
  }

 private:
  std::string path_;
  OwnedHandle file_;
};

// The path of the file that `opened` is open on, with every link on the way
// followed, as "\\?\C:\dir\name" or "\\?\UNC\server\share\name";
// empty when the system cannot tell.
std::wstring finalPath(HANDLE opened) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(opened, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // too small: length is the size needed, terminator included
  }
}

}  // namespace

Result<std::unique_ptr<ReplacementFile>> replaceLocalFile(const std::string& path) {
  std::wstring wide = widePath(path);
  // Whether we may write there at all: the target is opened for writing
  // without being changed, so that a read-only file, a directory or a device
  // answers as an ordinary open for writing would.
  OwnedHandle probe(::CreateFileW(wide.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  bool exists = probe.valid();
  bool inPlace = false;
  if (!exists) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && isDirectory(wide)) {
      return Status::failure(failureText("open", path, kIsADirectory));
    }
    if (error != ERROR_FILE_NOT_FOUND) return Status::failure(failureText("open", path, error));
  } else if (::GetFileType(probe.get()) != FILE_TYPE_DISK) {
    return std::unique_ptr<ReplacementFile>(std::make_unique<DirectFile>(path, std::move(probe)));
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    inPlace = ::GetFileInformationByHandle(probe.get(), &info) && info.nNumberOfLinks > 1;
    if (std::wstring resolved = finalPath(probe.get()); !resolved.empty()) wide = std::move(resolved);
  }
  probe = OwnedHandle();

  // The temporary file goes beside the file replaced.
  size_t nameStart = wide.size();
  while (nameStart > 0 && wide[nameStart - 1] != L'\\' && wide[nameStart - 1] != L'/' &&
         !(nameStart == 2 && wide[1] == L':')) {
    --nameStart;
  }
  const std::wstring prefix = wide.substr(0, nameStart);
  const std::wstring name = wide.substr(nameStart, kMaxNameStem);
  std::wstring temporary;
  auto [file, error] = makeTemporary(prefix + L"." + name + L".", temporary);
  if (!file.valid()) {
    // A directory we may not add names to still lets an existing file be
    // written: the copy is made in the temporary directory.
    if (!exists || error != ERROR_ACCESS_DENIED) return Status::failure(failureText("open", path, error));
    inPlace = true;
    std::tie(file, error) = makeTemporary(temporaryDirectory() + L"\\" + name + L".", temporary);
    if (!file.valid()) return Status::failure(failureText("open", path, error));
  }
  if (inPlace) {
    return std::unique_ptr<ReplacementFile>(
        std::make_unique<InPlaceReplacement>(path, wide, std::move(temporary), std::move(file)));
  }
  return std::unique_ptr<ReplacementFile>(
      std::make_unique<TemporaryReplacement>(path, wide, std::move(temporary), exists, std::move(file)));
}

}  // namespace vmfv::internal
