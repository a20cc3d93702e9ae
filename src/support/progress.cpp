#include "support/progress.h"

#include <atomic>

namespace vmfv::progress {
namespace {

// Relaxed order throughout: a display that sees a count a moment late, or a
// count of the stage before for one tick, shows nothing wrong for long.
std::atomic<const char*> stage{nullptr};
std::atomic<uint64_t> done{0};
std::atomic<uint64_t> total{0};
std::atomic<uint64_t> serial{0};

}  // namespace

void beginStage(const char* name, uint64_t bytes) {
  done.store(0, std::memory_order_relaxed);
  total.store(bytes, std::memory_order_relaxed);
  stage.store(name, std::memory_order_relaxed);
  serial.fetch_add(1, std::memory_order_release);
}

void advance(uint64_t bytes) { done.fetch_add(bytes, std::memory_order_relaxed); }

Snapshot snapshot() {
  Snapshot s;
  s.serial = serial.load(std::memory_order_acquire);
  s.stage = stage.load(std::memory_order_relaxed);
  s.done = done.load(std::memory_order_relaxed);
  s.total = total.load(std::memory_order_relaxed);
  return s;
}

}  // namespace vmfv::progress
