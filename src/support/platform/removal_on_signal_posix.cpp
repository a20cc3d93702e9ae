// Named temporary files that go when the process is interrupted. A file
// opened with O_TMPFILE has no name until it is linked and needs nothing of
// this; a named one (a file system without O_TMPFILE, or the moment between
// linking a finished copy and renaming it over its target) would be left
// behind by Ctrl-C, a closed terminal or a `kill`, and may be hundreds of
// megabytes. Its name is registered here while it exists; SIGINT, SIGTERM
// and SIGHUP remove the registered names and then end the process as they
// would have. A signal that the process ignores is left ignored.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "support/platform/local_files_posix.h"

namespace vmfv::internal {
namespace {

constexpr int kSlots = 8;
constexpr size_t kLongestPath = 4096;

struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a name
  char path[kLongestPath];
};
Slot slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];
std::atomic<bool> installed{false};

void onSignal(int signal) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  }
  // Then as though we had not been here: the action before ours (the
  // default ends the process), raised again once this handler returns.
  for (size_t i = 0; i < 3; ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
  }
  ::raise(signal);
}

void install() {
  if (installed.exchange(true)) return;
  for (size_t i = 0; i < 3; ++i) {
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
    // Ignored (as `nohup` and a shell's background jobs have them): a
    // handler would make the signal end the process after all.
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    struct sigaction ours {};
    ours.sa_handler = onSignal;
    sigfillset(&ours.sa_mask);
    ::sigaction(kSignals[i], &ours, &previous[i]);
  }
}

}  // namespace

int removeOnSignal(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  install();
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (slots[i].state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
      std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
      slots[i].state.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;  // more names than slots: left to chance, as before
}

void keepOnSignal(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots[slot].state.store(1, std::memory_order_release);
  slots[slot].path[0] = '\0';
  slots[slot].state.store(0, std::memory_order_release);
}

}  // namespace vmfv::internal
