// The second walker of a large array, on a thread of its own (split.cpp).
// Internal to the validator.
#pragma once

#include <memory>

#include "support/platform/large_stack.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

struct Walker::Split {
  std::unique_ptr<Walker> helper;  // made from the same context for each array
  std::unique_ptr<platform::LargeStackThread> thread;
  // What the helper found for its half.
  Full found;
  uint64_t count = 0;            // the array's elements, when the helper reached its end
  const char* end = nullptr;     // just past the array; nullptr when not reached
  const char* start = nullptr;   // the helper's first element
};

}  // namespace vmfv::validator::internal
