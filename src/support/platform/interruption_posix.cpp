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
constexpr size_t kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
// The action each signal had before ours, written before ours is installed.
struct sigaction previous[kSignalCount];

constexpr char kBlanks[] = "                                                                ";

// Only calls that are safe in a signal handler: write.
void writeBlanks() {
  const size_t columns = blankColumns.load(std::memory_order_relaxed);
  if (columns == 0) return;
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

// Only calls that are safe in a signal handler: write, sigaction and raise.
void blankThenEnd(int signal) {
  writeBlanks();
  // Then the action the signal had before ours, once this handler returns
  // (the signal stays blocked until then): the default ends the process;
  // a handler installed earlier (the removal of named temporary files) runs
  // and ends it in turn.
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
  }
  ::raise(signal);
}

void takeOverEndingSignals() {
  for (size_t i = 0; i < kSignalCount; ++i) {
    const int signal = kEndingSignals[i];
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0) continue;
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = blankThenEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, &previous[i]);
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

void blankStandingLine() { writeBlanks(); }

}  // namespace vmfv::platform
