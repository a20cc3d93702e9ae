// Fuzz target: the syntax check read in two halves against one reading.
//
// At every line feed of the input, the grammar read as head and tail must
// agree with one reading: the tail vouches for the rest exactly when the text
// is well-formed, and otherwise the head finds the same fault. At a few of
// them, the whole check on two threads must give the same report and the
// same element marks as the check on one. Traps on any difference.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feedcheck/syntax_check.h"
#include "syntax/scanner.h"
#include "syntax/tail_scan.h"
#include "require.h"

namespace {

struct Head : vmfv::syntax::IgnoreTokens {
  const vmfv::syntax::TailOutcome* tail = nullptr;
  bool completed = false;
  bool paused(const vmfv::syntax::PauseState& state) {
    completed = tail->completes(state);
    return completed;
  }
};

bool sameFault(const vmfv::syntax::Fault& a, const vmfv::syntax::Fault& b) {
  return a.kind == b.kind && a.context == b.context && a.byte == b.byte && a.offset == b.offset &&
         a.atEnd == b.atEnd;
}

bool sameReport(const std::optional<vmfv::feedcheck::FeedFault>& a,
                const std::optional<vmfv::feedcheck::FeedFault>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->kind == b->kind && a->message == b->message && a->offset == b->offset && a->got == b->got &&
                a->place == b->place);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmfv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  vmfv::syntax::IgnoreTokens quiet;
  const syntax::ScanOutcome once = syntax::scan(text, quiet, syntax::Mode::kWholeText);
  std::vector<size_t> splits;
  for (size_t split = 1; split < size; ++split) {
    if (text[split - 1] != '\n') continue;
    splits.push_back(split);
    const syntax::TailOutcome tail = syntax::scanTail(text, split, quiet);
    Head head;
    head.tail = &tail;
    const syntax::ScanOutcome two = syntax::scanWithPause(text, split, head);
    require(head.completed == once.fault.ok());
    require(sameFault(two.fault, once.fault));
  }

  // The whole check with threads at a few splits spread over the input.
  syntax::ElementMarks marksOnce;
  const std::optional<feedcheck::FeedFault> reportOnce = feedcheck::checkFeedSyntaxSplitAt(text, 0, &marksOnce);
  constexpr size_t kThreadedSplits = 4;
  for (size_t i = 0; i < splits.size(); i += splits.size() / kThreadedSplits + 1) {
    syntax::ElementMarks marks;
    require(sameReport(feedcheck::checkFeedSyntaxSplitAt(text, splits[i], &marks), reportOnce));
    require(marks == marksOnce);
  }
  return 0;
}
