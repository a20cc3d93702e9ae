// Replacing a file whole, with Windows' own calls. The bytes go to a
// temporary file in the target's directory, which is flushed to disk and then
// put in the target's place: ReplaceFileW for an existing target (it keeps
// the target's attributes, security and alternate streams), MoveFileExW for a
// new one. A write that fails half way leaves the target as it was, and a
// reader of the target sees the old file or the whole new one. An existing
// target reached through symbolic links (or junctions) is the file at the end
// of them: that file is replaced, in its own directory, and the links stay.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/file_system.h"
#include "support/platform/local_files_windows.h"
#include "support/platform/temporary_name.h"

namespace vmfv::internal {

namespace {

// The longest part of the target's name kept in the temporary name, leaving
// room for the dot and the suffix within the 255-unit name limit.
constexpr size_t kMaxNameStem = 200;
constexpr int kNameAttempts = 100;

std::string randomSuffix() { return randomNameSuffix(static_cast<uint64_t>(::GetCurrentProcessId())); }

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
    file_ = OwnedHandle();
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
  if (!exists) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && isDirectory(wide)) {
      return Status::failure(failureText("open", path, kIsADirectory));
    }
    if (error != ERROR_FILE_NOT_FOUND) return Status::failure(failureText("open", path, error));
  } else if (::GetFileType(probe.get()) != FILE_TYPE_DISK) {
    return std::unique_ptr<ReplacementFile>(std::make_unique<DirectFile>(path, std::move(probe)));
  } else if (std::wstring resolved = finalPath(probe.get()); !resolved.empty()) {
    wide = std::move(resolved);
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
  OwnedHandle file;
  for (int attempt = 0; !file.valid() && attempt < kNameAttempts; ++attempt) {
    temporary = prefix + L"." + name + L"." + widePath(randomSuffix());
    file = OwnedHandle(::CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = file.valid() ? 0 : ::GetLastError();
    if (error != 0 && error != ERROR_FILE_EXISTS) return Status::failure(failureText("open", path, error));
  }
  if (!file.valid()) return Status::failure(failureText("open", path, DWORD{ERROR_FILE_EXISTS}));
  return std::unique_ptr<ReplacementFile>(
      std::make_unique<TemporaryReplacement>(path, wide, std::move(temporary), exists, std::move(file)));
}

}  // namespace vmfv::internal
