#include "syntax/tail_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/random_texts.h"
#include "syntax/scanner.h"

namespace vmfv::syntax {
namespace {

// The head's handler: at the pause it asks the tail's outcome.
struct Head : IgnoreTokens {
  const TailOutcome* tail = nullptr;
  bool pausedThere = false;
  bool completed = false;
  bool paused(const PauseState& state) {
    pausedThere = true;
    completed = tail->completes(state);
    return completed;
  }
};

struct TwoReadings {
  ScanOutcome outcome;
  bool paused = false;
  bool completed = false;
};

TwoReadings readInTwo(std::string_view text, size_t split) {
  IgnoreTokens quiet;
  const TailOutcome tail = scanTail(text, split, quiet);
  Head head;
  head.tail = &tail;
  TwoReadings r;
  r.outcome = scanWithPause(text, split, head);
  r.paused = head.pausedThere;
  r.completed = head.completed;
  return r;
}

ScanOutcome readOnce(std::string_view text) {
  IgnoreTokens quiet;
  return scan(text, quiet, Mode::kWholeText);
}

void expectSameFault(const Fault& got, const Fault& want) {
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.message(), want.message());
}

// For every split after a line feed: the tail vouches for the rest exactly
// when the text is well-formed, and otherwise the head finds the fault that
// one reading finds.
TEST(ReadingInTwo, AgreesWithOneReadingAtEverySplit) {
  fixtures::RandomTexts random(20240611);
  int proven = 0;
  int faulty = 0;
  for (int n = 0; n < 4000; ++n) {
    const std::string text = random.any();
    const ScanOutcome once = readOnce(text);
    for (size_t split = 1; split < text.size(); ++split) {
      if (text[split - 1] != '\n') continue;
      SCOPED_TRACE("split " + std::to_string(split) + " of:\n" + text);
      const TwoReadings two = readInTwo(text, split);
      expectSameFault(two.outcome.fault, once.fault);
      if (once.fault.ok()) {
        EXPECT_TRUE(two.paused && two.completed);
        ++proven;
      } else {
        EXPECT_FALSE(two.completed);
        // A head that pauses has read its part without fault.
        if (!two.paused) {
          EXPECT_LE(once.fault.offset, static_cast<int64_t>(split));
        }
        ++faulty;
      }
    }
  }
  // Both kinds of text came up often.
  EXPECT_GT(proven, 5000);
  EXPECT_GT(faulty, 5000);
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The nesting limit counts the head's open levels and the tail's own, also
// after the tail has closed some of the head's.
TEST(ReadingInTwo, NestingLimitAcrossTheSplit) {
  const size_t limit = kMaxNesting;
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {repeat("[", 6000) + "\n" + repeat("[", limit - 6000) + repeat("]", limit), true},
      {repeat("[", 6000) + "\n" + repeat("[", limit - 5999) + repeat("]", limit + 1), false},
      {repeat("{\"a\":", 1) + repeat("[", limit - 1) + "\n" + repeat("]", limit - 1) + "}", true},
      // The tail closes one of the head's levels, then opens two of its own.
      {repeat("[", limit) + "\n]" + ",[]" + repeat("]", limit - 1), true},
      {repeat("[", limit) + "\n]" + ",[[]]" + repeat("]", limit - 1), false},
      {repeat("[", limit - 1) + "\n]" + ",[[]]" + repeat("]", limit - 2), true},
      // The tail closes more levels than the head has open.
      {repeat("[", 3) + "\n" + repeat("]", 4), false},
      {"[\n" + repeat("[", limit) + repeat("]", limit + 1), false},
  };
  for (const Case& c : cases) {
    const size_t split = c.text.find('\n') + 1;
    SCOPED_TRACE(split);
    const ScanOutcome once = readOnce(c.text);
    ASSERT_EQ(once.fault.ok(), c.accepted) << once.fault.message();
    const TwoReadings two = readInTwo(c.text, split);
    EXPECT_EQ(two.completed, c.accepted);
    expectSameFault(two.outcome.fault, once.fault);
  }
}

}  // namespace
}  // namespace vmfv::syntax
