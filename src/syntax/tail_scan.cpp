#include "syntax/tail_scan.h"

namespace vmfv::syntax {
namespace internal {

namespace {
constexpr uint8_t D = OuterLevels::kDead;
}  // namespace

// Rows: string, other value, ':', ','. Columns: the states in their order.
// A string is a key where a key is due and a value where a value is.
const uint8_t OuterLevels::kNext[kTokens][kStates] = {
    {kObjectColon, kObjectColon, D, kObjectAfter, D, kArrayAfter, kArrayAfter, D, kTopDone, D},
    {D, D, D, kObjectAfter, D, kArrayAfter, kArrayAfter, D, kTopDone, D},
    {D, D, kObjectValue, D, D, D, D, D, D, D},
    {D, D, D, D, kObjectKey, D, D, kArrayValue, D, D},
};

bool OuterLevels::close(bool object) {
  const uint16_t survivors = object ? startsAt_[kObjectKeyOrClose] | startsAt_[kObjectAfter]
                                    : startsAt_[kArrayValueOrClose] | startsAt_[kArrayAfter];
  // A head holds at most kMaxNesting levels, so no tail closes more.
  if (survivors == 0 || out_.closers_.size() == static_cast<size_t>(kMaxNesting)) return false;
  if (firstLevel_) {
    out_.firstStarts_ = survivors;
    firstLevel_ = false;
  }
  // Later levels start from kAfterStarts only, and a closer of the one kind
  // leaves only the start of that kind: nothing to keep.
  out_.closers_.push_back(object);
  deepest_.push_back(0);
  restart(kAfterStarts);
  return true;
}

TailOutcome OuterLevels::finish() {
  // The text ends on the top level, after its value.
  const uint16_t survivors = startsAt_[kTopDone];
  if (survivors == 0) return TailOutcome{};
  if (firstLevel_) out_.firstStarts_ = survivors;
  out_.proven_ = true;
  out_.deepest_ = std::move(deepest_);
  return std::move(out_);
}

}  // namespace internal

namespace {

using internal::OuterLevels;

// The automaton's state for where the head stands, or kDead when the two do
// not fit together (no reading produces that).
uint8_t stateOf(const PauseState& head) {
  const size_t depth = head.objects.size();
  const bool top = depth == 0;
  const bool object = !top && head.objects[depth - 1];
  switch (head.expecting) {
    case Expecting::kValue: return top ? OuterLevels::kTopValue : object ? OuterLevels::kObjectValue : OuterLevels::kArrayValue;
    case Expecting::kValueOrClose: return !top && !object ? OuterLevels::kArrayValueOrClose : OuterLevels::kDead;
    case Expecting::kKey: return object ? OuterLevels::kObjectKey : OuterLevels::kDead;
    case Expecting::kKeyOrClose: return object ? OuterLevels::kObjectKeyOrClose : OuterLevels::kDead;
    case Expecting::kColon: return object ? OuterLevels::kObjectColon : OuterLevels::kDead;
    case Expecting::kSeparatorOrClose:
      return top ? OuterLevels::kDead : object ? OuterLevels::kObjectAfter : OuterLevels::kArrayAfter;
    case Expecting::kNothing: return top ? OuterLevels::kTopDone : OuterLevels::kDead;
  }
  return OuterLevels::kDead;
}

}  // namespace

bool TailOutcome::completes(const PauseState& head) const {
  if (!proven_) return false;
  const size_t depth = head.objects.size();
  // The text ends on the top level: the tail closes every level the head
  // left open, each with the closer of its kind.
  if (closers_.size() != depth) return false;
  for (size_t i = 0; i < depth; ++i) {
    if (closers_[i] != head.objects[depth - 1 - i]) return false;
  }
  const uint8_t state = stateOf(head);
  if (state == OuterLevels::kDead || ((firstStarts_ >> state) & 1) == 0) return false;
  // Between its i-th and (i+1)-th closer the tail stands depth - i levels
  // deep before its own.
  for (size_t i = 0; i < deepest_.size(); ++i) {
    if (static_cast<int64_t>(depth - i) + deepest_[i] > kMaxNesting) return false;
  }
  return true;
}

}  // namespace vmfv::syntax
