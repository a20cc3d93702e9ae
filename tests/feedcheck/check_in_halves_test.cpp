// The check read as two halves on two threads gives what one reading gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "feedcheck/syntax_check.h"
#include "support/file_system.h"
#include "syntax/random_texts.h"
#include "testrun/files.h"

namespace vmfv::feedcheck {
namespace {

std::string describe(const std::optional<FeedFault>& fault) {
  if (!fault) return "accepted";
  return std::to_string(static_cast<int>(fault->kind)) + " at " + std::to_string(fault->offset) + " about " +
         std::to_string(fault->place) + ": " +
         fault->message + fault->got;
}

std::vector<size_t> lineStarts(std::string_view text) {
  std::vector<size_t> out;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i - 1] == '\n') out.push_back(i);
  }
  return out;
}

// Faults and type errors before, at and after the split, overflowing numbers
// in either half or both, a syntax fault after an overflowing number.
TEST(CheckInHalves, SameReportAtEverySplit) {
  fixtures::RandomTexts random(7);
  int typeErrors = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string text = random.any();
    const std::string once = describe(checkFeedSyntaxSplitAt(text, 0));
    if (once.rfind("1 at", 0) == 0) ++typeErrors;
    for (size_t split : lineStarts(text)) {
      EXPECT_EQ(describe(checkFeedSyntaxSplitAt(text, split)), once) << "split " << split << " of:\n" << text;
    }
  }
  EXPECT_GT(typeErrors, 100);
}

// Arrays of several MB whose marks the halves note between them: the split
// falls inside large elements, inside objects and arrays of all depths, and
// next to the places where marks fall.
std::string largeArrays(unsigned seed, size_t size) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::string text = "{\"titles\": [\n";
  for (int element = 0; text.size() < size; ++element) {
    if (element > 0) text += ",\n";
    switch (pick(4)) {
      case 0: {  // a large array of numbers over many lines, with arrays inside
        text += "[";
        const int count = 50000 + pick(200000);
        for (int i = 0; i < count; ++i) {
          if (i > 0) text += pick(8) == 0 ? ",\n" : ",";
          text += pick(50) == 0 ? "[1,\n[2, 3],\n{\"a\": [4,\n5]}]" : std::to_string(pick(100000));
        }
        text += "]";
        break;
      }
      case 1:  // an object whose members stand on lines of their own
        text += "{\"id\": " + std::to_string(element) + ",\n\"tags\": [\"a\",\n\"b\"],\n\"n\": 1}";
        break;
      default: text += "{\"id\": " + std::to_string(element) + ", \"list\": [1, 2, 3]}"; break;
    }
  }
  text += "],\n\"after\": [1,\n2]}\n";
  return text;
}

TEST(CheckInHalves, SameMarksAtSplitsAroundMarkPlaces) {
  for (unsigned seed : {1u, 2u}) {
    const std::string text = largeArrays(seed, size_t{4} << 20);
    syntax::ElementMarks once;
    ASSERT_FALSE(checkFeedSyntaxSplitAt(text, 0, &once).has_value());
    ASSERT_GE(once.size(), 2u);
    // The line starts nearest to each multiple of the spacing, on both
    // sides, and some anywhere.
    const std::vector<size_t> starts = lineStarts(text);
    std::vector<size_t> splits;
    for (uint64_t place = syntax::kMarkSpacing; place < text.size(); place += syntax::kMarkSpacing) {
      const auto at = std::lower_bound(starts.begin(), starts.end(), place) - starts.begin();
      for (auto i = std::max<ptrdiff_t>(0, at - 8); i < std::min<ptrdiff_t>(at + 8, std::ssize(starts)); ++i) {
        splits.push_back(starts[static_cast<size_t>(i)]);
      }
    }
    for (size_t i = 0; i < starts.size(); i += starts.size() / 20) splits.push_back(starts[i]);
    for (size_t split : splits) {
      syntax::ElementMarks halves;
      ASSERT_FALSE(checkFeedSyntaxSplitAt(text, split, &halves).has_value());
      EXPECT_TRUE(halves == once) << "split at " << split;
    }
  }
}

// A feed large enough for two threads, read from a mapped file through the
// pages' windows: the halves give the result and the marks of one reading.
TEST(CheckInHalves, LargeMappedFeed) {
  const std::string text = largeArrays(3, kTwoThreadMinimum + 1000);
  ASSERT_NE(chooseSplit(text), 0u);
  syntax::ElementMarks once;
  ASSERT_FALSE(checkFeedSyntaxSplitAt(text, 0, &once).has_value());

  const testrun::TempDir dir("vmfv-halves");
  const std::string path = testrun::nativePath(dir.path() + "/feed.json");
  ASSERT_TRUE(testrun::writeWhole(path, text));
  Result<Bytes> feed = localFileSystem().mapFile(path);
  ASSERT_TRUE(feed.ok()) << feed.message();
  syntax::ElementMarks halves;
  EXPECT_FALSE(checkFeedSyntax(feed.value(), &halves).has_value());
  EXPECT_TRUE(halves == once);
}

TEST(CheckInHalves, SplitsJustAfterALineFeedNearTheMiddle) {
  const size_t size = kTwoThreadMinimum + 64;
  const size_t middle = size / 2;
  struct Case {
    std::vector<size_t> lineFeeds;
    size_t split;
  };
  const std::vector<Case> cases = {
      {{middle + 10, middle + 20}, middle + 11},
      {{100, middle - 1000}, middle - 999},  // none after the middle: the nearest before
      {{10, size - 10}, 0},                  // none near the middle
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::string text(size, ' ');
    for (size_t at : c.lineFeeds) text[at] = '\n';
    EXPECT_EQ(chooseSplit(text), c.split);
  }
  std::string small(kTwoThreadMinimum - 1, '\n');
  EXPECT_EQ(chooseSplit(small), 0u);
}

// A text checked as it arrives, in stretches of random sizes, each look
// taking the reading up where the last one paused: where the looks stop
// the reading, the bytes read so far give the report that the whole text
// gives, excerpt and all; a text without a fault never stops. Looks come
// every few bytes here (a megabyte apart in a run), and texts arrive a few
// bytes at a time, so that the readings pause at many line feeds.
TEST(ArrivingFeedCheck, StopsOnlyWhereTheWholeTextGivesTheSameReport) {
  fixtures::RandomTexts random(11);
  std::mt19937 rng(5);
  int stopped = 0;
  for (int n = 0; n < 3000; ++n) {
    std::string text = random.any();
    // Some faults far from the end, and a text of zeros.
    if (n % 10 == 0) text += std::string(200, ' ') + "x" + std::string(100, 'y');
    if (n == 0) text = std::string(300, '\0');
    const std::optional<FeedFault> whole = checkFeedSyntaxSplitAt(text, 0);
    ArrivingFeedCheck arriving(1 + rng() % 16);
    uint64_t tellAt = 1;
    size_t arrived = 0;
    while (arrived < text.size()) {
      arrived = std::min(text.size(), arrived + 1 + rng() % 24);
      if (arrived < tellAt) continue;
      tellAt = arriving.look(Bytes(text.substr(0, arrived)));
      if (tellAt == 0) break;
    }
    if (tellAt != 0) continue;
    ++stopped;
    const std::string prefix = text.substr(0, arrived);
    const std::optional<FeedFault> early = checkFeedSyntaxSplitAt(prefix, 0);
    ASSERT_TRUE(whole.has_value()) << "stopped in a text without a fault:\n" << text;
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(describeFeedFault(*early, prefix, "feed.json"), describeFeedFault(*whole, text, "feed.json"))
        << "stopped at " << arrived << " of:\n" << text;
    EXPECT_EQ(early->place, whole->place);
  }
  EXPECT_GT(stopped, 300);
}

}  // namespace
}  // namespace vmfv::feedcheck
