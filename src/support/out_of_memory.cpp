#include "support/out_of_memory.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "support/platform/standard_streams.h"

namespace vmfv {
namespace {

// Given back before the report is printed, so that whatever printing needs
// (the conversion to UTF-16 on a Windows console) finds memory.
constexpr size_t kReserveBytes = size_t{1} << 20;

struct Report {
  std::string text;
  int status = 0;
};

std::atomic<const Report*> current{nullptr};
std::atomic<bool> ending{false};
void* reserve = nullptr;

const Report kDefault{"Error: out of memory\n", 0};

void onFailedNew() { outOfMemory(); }

}  // namespace

void installOutOfMemoryHandler() {
  if (reserve == nullptr) reserve = std::malloc(kReserveBytes);
  std::set_new_handler(onFailedNew);
}

void setOutOfMemoryReport(std::string text, int status) {
  // The report before stays: a thread that runs out of memory meanwhile may
  // be printing it. A run sets a few reports at most.
  current.store(new Report{std::move(text), status}, std::memory_order_release);
}

void outOfMemory() {
  if (ending.exchange(true)) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::free(reserve);
  reserve = nullptr;
  const Report* report = current.load(std::memory_order_acquire);
  if (report == nullptr) report = &kDefault;
  platform::writeStandardOutput(report->text);
  std::_Exit(report->status);
}

}  // namespace vmfv
