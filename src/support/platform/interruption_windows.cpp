#include <windows.h>

#include <atomic>
#include <mutex>

#include "support/platform/interruption.h"

namespace vmfv::platform {

namespace {

std::atomic<size_t> blankColumns{0};

constexpr char kBlanks[] = "                                                                ";

// Allocates nothing: it may run when memory has run out.
void writeBlanks() {
  const size_t columns = blankColumns.load();
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (columns == 0 || handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  // Blanks and carriage returns are the same in every code page.
  DWORD written = 0;
  ::WriteConsoleA(handle, "\r", 1, &written, nullptr);
  for (size_t left = columns; left > 0;) {
    const DWORD n = static_cast<DWORD>(left < sizeof kBlanks - 1 ? left : sizeof kBlanks - 1);
    if (!::WriteConsoleA(handle, kBlanks, n, &written, nullptr) || written == 0) break;
    left -= written;
  }
  ::WriteConsoleA(handle, "\r", 1, &written, nullptr);
}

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
  writeBlanks();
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

void blankStandingLine() { writeBlanks(); }

}  // namespace vmfv::platform
