#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "support/platform/interruption.h"

namespace vmfv::platform {

namespace {

// Read by the signal handler: an atomic that needs no lock is one it may
// read.
std::atomic<size_t> blankColumns{0};
static_assert(std::atomic<size_t>::is_always_lock_free);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM};

constexpr char kBlanks[] = "                                                                ";

// Only calls that are safe in a signal handler: write and raise.
void blankThenEnd(int signal) {
  const size_t columns = blankColumns.load(std::memory_order_relaxed);
  if (columns > 0) {
    ssize_t ignored = ::write(STDERR_FILENO, "\r", 1);
    for (size_t left = columns; left > 0;) {
      const size_t n = left < sizeof kBlanks - 1 ? left : sizeof kBlanks - 1;
      ignored = ::write(STDERR_FILENO, kBlanks, n);
      if (ignored <= 0) break;
      left -= static_cast<size_t>(ignored);
    }
    ignored = ::write(STDERR_FILENO, "\r", 1);
    (void)ignored;
  }
  // The signal's own action (ending the process) once this handler returns:
  // the signal stays blocked until then.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void takeOverEndingSignals() {
  for (int signal : kEndingSignals) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = blankThenEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void blankOnInterruption(size_t columns) {
  if (columns > 0) {
    static std::once_flag installed;
    std::call_once(installed, takeOverEndingSignals);
  }
  blankColumns.store(columns, std::memory_order_relaxed);
}

}  // namespace vmfv::platform
