#include "support/platform/large_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace vmfv::platform {
namespace {

// Each level keeps a 1 KiB frame alive, so 20000 levels need about 20 MiB of
// stack: beyond the 8 MiB usual for threads on Linux and the 1 MiB of Windows.
size_t descend(size_t levels) {
  volatile char frame[1024];
  std::memset(const_cast<char*>(frame), static_cast<int>(levels & 0x7F), sizeof frame);
  if (levels == 0) return frame[0];
  return descend(levels - 1) + frame[levels % sizeof frame];
}

TEST(RunWithLargeStack, DeepRecursionFitsAndTheCallerWaits) {
  size_t result = 1;
  std::thread::id worker;
  const bool ran = runWithLargeStack(size_t{512} << 20, [&] {
    worker = std::this_thread::get_id();
    result = descend(20000);
  });
  ASSERT_TRUE(ran);
  EXPECT_NE(worker, std::this_thread::get_id());
  size_t expected = 0;
  for (size_t level = 1; level <= 20000; ++level) expected += level & 0x7F;
  EXPECT_EQ(result, expected);  // the whole descent ended before the call returned
}

}  // namespace
}  // namespace vmfv::platform
