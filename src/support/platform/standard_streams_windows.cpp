#include <windows.h>

#include <algorithm>
#include <string>

#include "support/platform/standard_streams.h"
#include "support/platform/utf16.h"

namespace vmfv::platform {

namespace {

// Units per console write: large writes to a console have failed on some
// Windows versions.
constexpr size_t kConsoleChunk = 8192;

void writeToConsole(HANDLE console, std::string_view bytes) {
  const std::u16string text = utf16FromUtf8(bytes);
  size_t done = 0;
  while (done < text.size()) {
    size_t count = std::min(kConsoleChunk, text.size() - done);
    // Never split a surrogate pair between two writes.
    if (count < text.size() - done && text[done + count - 1] >= 0xD800 &&
        text[done + count - 1] <= 0xDBFF) {
      --count;
    }
    DWORD written = 0;
    if (!::WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

void writeAll(DWORD which, std::string_view bytes) {
  if (bytes.empty()) return;
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) return writeToConsole(handle, bytes);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace

void writeStandardOutput(std::string_view bytes) { writeAll(STD_OUTPUT_HANDLE, bytes); }
void writeStandardError(std::string_view bytes) { writeAll(STD_ERROR_HANDLE, bytes); }

bool standardErrorIsTerminal() {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace vmfv::platform
