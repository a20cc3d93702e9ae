// Work that recurses deeply (a walk 10000 levels into a document and into a
// schema) runs on a thread with a large stack of its own: the stack is only
// reserved up front, and pages are touched as the recursion goes down.
//
//   runWithLargeStack([&] { walk(); });          // waits for it
//   LargeStackThread helper([&] { walkHalf(); }); // runs beside the caller
//   ...; helper.join();
#pragma once

#include <cstddef>
#include <functional>

namespace vmfv {

inline constexpr size_t kLargeStackBytes = size_t{512} << 20;

// Runs fn on a thread with a large stack and waits for it. When no thread
// can be made (address space exhausted), fn runs on the caller's thread.
void runWithLargeStack(const std::function<void()>& fn);

// fn on a thread of its own with a large stack, from construction to join().
// When no thread can be made, fn runs in join(), on the caller's thread.
class LargeStackThread {
 public:
  explicit LargeStackThread(std::function<void()> fn);
  ~LargeStackThread();  // joins
  LargeStackThread(const LargeStackThread&) = delete;
  LargeStackThread& operator=(const LargeStackThread&) = delete;

  void join();

 private:
  std::function<void()> fn_;
  unsigned long thread_ = 0;
  bool started_ = false;
  bool joined_ = false;
};

}  // namespace vmfv
