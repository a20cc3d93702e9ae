// Work that recurses deeply, run on a thread of its own with a large stack.
//
// Compilation and validation recurse once per schema level and per document
// level, and both may be 10000 deep: far more than the 1 MiB that Windows
// gives a program's first thread, or the 8 MiB usual on Linux. The stack is
// only reserved up front; pages are taken as the recursion reaches them.
//
//   bool ran = platform::runWithLargeStack(kStackBytes, [&] { walk(root); });
//   if (!ran) walk(root);  // no thread to be had: the caller's stack it is
//
//   platform::LargeStackThread half(kStackBytes, [&] { walkSecondHalf(); });
//   walkFirstHalf();
//   half.join();
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vmfv::platform {

// Runs work() on a new thread whose stack reserves stackBytes, and waits for
// it to end. Returns false, without running work(), when no such thread can
// be started (address space or threads exhausted).
bool runWithLargeStack(size_t stackBytes, const std::function<void()>& work);

// work() on a thread of its own with a large stack, beside the caller, from
// construction to join(). When no thread can be started, work() runs in
// join(), on the caller's thread.
class LargeStackThread {
 public:
  LargeStackThread(size_t stackBytes, std::function<void()> work);
  ~LargeStackThread();  // joins
  LargeStackThread(const LargeStackThread&) = delete;
  LargeStackThread& operator=(const LargeStackThread&) = delete;

  void join();

 private:
  std::function<void()> work_;
  uintptr_t handle_ = 0;  // the system's thread, when started
  bool started_ = false;
  bool joined_ = false;
};

}  // namespace vmfv::platform
