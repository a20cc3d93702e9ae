#include <windows.h>

#include <algorithm>
#include <string>

#include "support/file_system.h"
#include "support/platform/standard_streams.h"
#include "support/platform/utf16.h"

namespace vmfv::platform {

namespace {

// Units per console write: large writes to a console have failed on some
// Windows versions.
constexpr size_t kConsoleChunk = 8192;

Status lastFailure() { return Status::failure(systemReason(static_cast<int>(::GetLastError()))); }

Status writeToConsole(HANDLE console, std::string_view bytes) {
  const std::u16string text = utf16FromUtf8(bytes);
  size_t done = 0;
  while (done < text.size()) {
    const size_t count = utf16PieceLength(std::u16string_view(text).substr(done), kConsoleChunk);
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written, nullptr)) {
      return lastFailure();
    }
    if (written == 0) return Status::failure("short write");
    done += written;
  }
  return Status();
}

Status writeAll(DWORD which, std::string_view bytes) {
  if (bytes.empty()) return Status();
  HANDLE handle = ::GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE) return lastFailure();
  // A process started without this stream has no handle for it.
  if (handle == nullptr) return Status::failure(systemReason(static_cast<int>(ERROR_INVALID_HANDLE)));
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return writeToConsole(handle, bytes);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return lastFailure();
    if (written == 0) return Status::failure("short write");
    bytes.remove_prefix(written);
  }
  return Status();
}

}  // namespace

Status writeStandardOutput(std::string_view bytes) { return writeAll(STD_OUTPUT_HANDLE, bytes); }
Status writeStandardError(std::string_view bytes) { return writeAll(STD_ERROR_HANDLE, bytes); }

// A write to a closed pipe fails with ERROR_NO_DATA here; nothing ends the
// process.
void failWritesToClosedPipes() {}

bool standardErrorIsTerminal() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// The window's width, not the buffer's: a console's buffer is often far
// wider than what shows, and a line past the window's edge is cut off or
// wrapped.
size_t standardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(handle, &info)) {
    return 0;
  }
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<size_t>(columns) : 0;
}

}  // namespace vmfv::platform
