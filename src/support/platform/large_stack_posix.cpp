#include <pthread.h>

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
  if (pthread_attr_setstacksize(&attr, stackBytes) == 0 &&
      pthread_create(&thread, &attr, runWork, const_cast<std::function<void()>*>(&work)) == 0) {
    started = true;
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace vmfv::platform
