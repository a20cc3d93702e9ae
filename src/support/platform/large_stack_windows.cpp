#include <windows.h>
#include <process.h>

#include <limits>
#include <utility>

#include "support/platform/large_stack.h"

namespace vmfv::platform {

namespace {

unsigned __stdcall runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}

}  // namespace

bool runWithLargeStack(size_t stackBytes, const std::function<void()>& work) {
  if (stackBytes > std::numeric_limits<unsigned>::max()) return false;
  // The size is a reservation, not a commitment: without the flag Windows
  // would charge the whole stack against the system's memory at once (as the
  // pthread emulation's attribute does).
  const uintptr_t handle =
      ::_beginthreadex(nullptr, static_cast<unsigned>(stackBytes), runWork,
                       const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION,
                       nullptr);
  if (handle == 0) return false;
  HANDLE thread = reinterpret_cast<HANDLE>(handle);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return true;
}

LargeStackThread::LargeStackThread(size_t stackBytes, std::function<void()> work) : work_(std::move(work)) {
  if (stackBytes > std::numeric_limits<unsigned>::max()) return;
  handle_ = ::_beginthreadex(nullptr, static_cast<unsigned>(stackBytes), runWork, &work_,
                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  started_ = handle_ != 0;
}

LargeStackThread::~LargeStackThread() { join(); }

void LargeStackThread::join() {
  if (joined_) return;
  joined_ = true;
  if (started_) {
    HANDLE thread = reinterpret_cast<HANDLE>(handle_);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  } else {
    work_();
  }
}

}  // namespace vmfv::platform
