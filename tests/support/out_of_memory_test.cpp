// A run that runs out of memory ends with its report on a clean line: a
// progress line standing on the terminal is blanked first. Each case ends
// its process, so it runs as a death test.
#include "support/out_of_memory.h"

#include <gtest/gtest.h>

#include <string>

#include "support/path_rules.h"
#include "support/platform/interruption.h"

namespace vmfv {
namespace {

// What blanks a line of `columns` columns: back to its start, blanks over
// it, and back again.
std::string blanking(size_t columns) {
  std::string text(columns + 2, ' ');
  text.front() = text.back() = '\r';
  return text;
}

TEST(OutOfMemory, BlanksAStandingProgressLineFirst) {
  // The blanking goes to a console only, which a death test's standard
  // error is not on Windows.
  if (kNativePathStyle == PathStyle::kDriveLetter) GTEST_SKIP() << "standard error is no console here";
  const struct {
    size_t columns;  // of the line standing; 0: none
    std::string err;
  } cases[] = {{0, ""}, {12, blanking(12)}, {100, blanking(100)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EXIT(
        {
          platform::blankOnInterruption(c.columns);
          setOutOfMemoryReport("Error: out of memory\n", 3);
          outOfMemory();
        },
        testing::ExitedWithCode(3), testing::Eq(c.err));
  }
}

}  // namespace
}  // namespace vmfv
