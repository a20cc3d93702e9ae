/*
 * Runs a function on a pthread with an enlarged stack, or on the caller's when no thread starts.
 * The constructor notes the outcome in started_, and join() reads it to choose between waiting and
 * calling fn_ itself.
 */
#include "support/large_stack.h"

#include <pthread.h>

#include <utility>

namespace vmfv {
namespace {

void* runFunction(void* arg) {
  (*static_cast<std::function<void()>*>(arg))();
  return nullptr;
}

bool startThread(std::function<void()>* fn, pthread_t& thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool started = pthread_attr_setstacksize(&attr, kLargeStackBytes) == 0 &&
                       pthread_create(&thread, &attr, runFunction, fn) == 0;
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace

void runWithLargeStack(const std::function<void()>& fn) {
  LargeStackThread thread(fn);
  thread.join();
}

LargeStackThread::LargeStackThread(std::function<void()> fn) : fn_(std::move(fn)) {
  pthread_t thread;
  // The thread works through a pointer to fn_, so the member must live until join() returns; the
  // destructor joins for this.
  started_ = startThread(&fn_, thread);
  if (started_) thread_ = static_cast<unsigned long>(thread);
}

LargeStackThread::~LargeStackThread() { join(); }

void LargeStackThread::join() {
  if (joined_) return;
  // Set first, so that the destructor's call after an explicit join() does nothing.
  joined_ = true;
  if (started_) {
    pthread_join(static_cast<pthread_t>(thread_), nullptr);
  } else {
    fn_();
  }
}

}  // namespace vmfv
