#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "support/platform/interruption.h"

namespace vmfv::platform {

namespace {

std::atomic<size_t> blankColumns{0};

// Windows runs a console's control handlers on a thread of their own, as an
// ordinary thread: any call is fine here.
BOOL WINAPI blankThenEnd(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  if (const size_t columns = blankColumns.load(); columns > 0) {
    std::string blank(columns + 2, ' ');
    blank.front() = blank.back() = '\r';
    HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      // Blanks and carriage returns are the same in every code page.
      ::WriteConsoleA(handle, blank.data(), static_cast<DWORD>(blank.size()), &written, nullptr);
    }
  }
  // Not handled: the next handler, in the end the system's own, ends the
  // process as it would have.
  return FALSE;
}

}  // namespace

void blankOnInterruption(size_t columns) {
  if (columns > 0) {
    static std::once_flag installed;
    // A process started with Ctrl+C ignored (start /b, or by a parent that
    // asked for it) keeps ignoring it: the system then calls no handler for
    // it, this one included.
    std::call_once(installed, [] { ::SetConsoleCtrlHandler(blankThenEnd, TRUE); });
  }
  blankColumns.store(columns);
}

}  // namespace vmfv::platform
