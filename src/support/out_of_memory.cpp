#include "support/out_of_memory.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "support/platform/interruption.h"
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
// The report set last and the one before: a thread that runs out of memory
// just as a new report is set may still be printing the one before.
std::unique_ptr<Report> latest;
std::unique_ptr<Report> before;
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
  auto report = std::make_unique<Report>(Report{std::move(text), status});
  current.store(report.get(), std::memory_order_release);
  before = std::move(latest);
  latest = std::move(report);
}

void outOfMemory() {
  if (ending.exchange(true)) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::free(reserve);
  reserve = nullptr;
  const Report* report = current.load(std::memory_order_acquire);
  if (report == nullptr) report = &kDefault;
  // A progress line on the terminal first: the report goes on a clean line.
  platform::blankStandingLine();
  (void)platform::writeStandardOutput(report->text);
  std::_Exit(report->status);
}

}  // namespace vmfv
