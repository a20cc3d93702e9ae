// The time limit of every run that the tests start: a child that hangs is
// killed, and the test fails saying so, instead of waiting for ctest's limit.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"

namespace vmfv::e2e {
namespace {

TEST(TimeLimit, HangingChildIsKilledAndFailsTheTest) {
  // A program that outlasts the limit and is sure to be there.
  if (kNativePathStyle != PathStyle::kPosix) GTEST_SKIP() << "uses /bin/sleep";
  Sandbox box;
  RunOptions options;
  options.timeLimitSeconds = 1;
  RunResult r;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NONFATAL_FAILURE(r = testrun::runBinary("/bin/sleep", {"30"}, box.dir(), box.dir() + "/..", options),
                          "still running after the time limit of 1 s, and killed: /bin/sleep 30");
  EXPECT_TRUE(r.killed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace vmfv::e2e
