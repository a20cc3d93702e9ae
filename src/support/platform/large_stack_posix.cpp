/*
 * Passes a pointer to the callable, not a copy, through pthread_create to one shared entry
 * function; the join that follows keeps the callable alive while the thread uses it.
 */
#include <pthread.h>

#include <utility>

#include "support/platform/large_stack.h"

namespace vmfv::platform {

namespace {

void* runWork(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

bool runWithLargeStack(size_t stackBytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool started = false;
  pthread_t thread;
  // A size the system refuses, such as one below its minimum stack, counts as not started.
  if (pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
      pthread_create(&thread, &attr, runWork, const_cast<std::function<void()>*>(&work)) == 0) {
    started = true;
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attr);
  return started;
}

LargeStackThread::LargeStackThread(size_t stackBytes, std::function<void()> work) : work_(std::move(work)) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_t thread;
  // The new thread reads work_ inside this object, so the object must stay in place until join().
  started_ = pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
             pthread_create(&thread, &attr, runWork, &work_) == 0;
  pthread_attr_destroy(&attr);
  if (started_) handle_ = static_cast<uintptr_t>(thread);
}

LargeStackThread::~LargeStackThread() { join(); }

void LargeStackThread::join() {
  if (joined_) return;
  // Set first, so the destructor's call after an explicit join() neither joins twice nor runs
  // work_ again.
  joined_ = true;
  if (started_) {
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
  } else {
    work_();
  }
}

}  // namespace vmfv::platform
