// Choosing among alternatives that fail: anyOf, oneOf and contains keep the
// entries of the best failing one (the highest match score, the first among
// equals). Walker's member templates, for the files that choose; internal to
// the validator.
#pragma once

#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

// Sets a flag for a scope.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = saved_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  const bool saved_;
};

// Chooses among `count` failing alternatives: each(i, sub) walks alternative
// i into a Tally or a Full. Tallies them and merges the first with the
// highest score, walked again in full when entries are wanted.
template <class Out, class Each>
void Walker::mergeBestFailing(size_t count, Each&& each, Out& out) {
  if constexpr (kIsFull<Out>) {
    size_t bestIndex = 0;
    if (count > 1) {
      int64_t bestScore = 0;
      for (size_t i = 0; i < count; ++i) {
        Tally sub;
        each(i, sub);
        if (stop_) return;
        if (i == 0 || sub.score > bestScore) {
          bestIndex = i;
          bestScore = sub.score;
        }
      }
    }
    Full best = sublist(out);
    if (count > 0) each(bestIndex, best);
    merge(out, best);
  } else {
    Tally best;
    for (size_t i = 0; i < count; ++i) {
      Tally sub;
      each(i, sub);
      if (stop_) return;
      if (i == 0 || sub.score > best.score) best = sub;
    }
    merge(out, best);
  }
}

// Below an alternative that failed, and for a single alternative, the
// alternatives are walked at once, without probing them first: each(i, sub)
// walks alternative i. Stops at the first that passes (exactlyOne: at the
// second); when that decides against the value, records `kind` and merges
// the best failing one (the first with the highest score).
//
// What a walk finds does not depend on whether a probe stood in between,
// except for one thing: a probe stops at the first failure, so a reference
// that leads back to itself beyond it is not met. Walking here exactly
// where probes are not used keeps the places where such a cycle is found.
template <class Out, class Each>
void Walker::directChoice(size_t count, bool exactlyOne, report::Kind kind, const SchemaNode& s,
                          const FieldPath& p, const char* v, Each&& each, Out& out) {
  auto decided = [&](int passed) { return passed == 2 || (passed == 1 && !exactlyOne); };
  int passed = 0;
  if constexpr (kIsFull<Out>) {
    if (count > 1) {
      // Tallies first, then the entries of the best failing one alone.
      size_t bestIndex = 0;
      int64_t bestScore = 0;
      for (size_t i = 0; i < count && !decided(passed); ++i) {
        Tally sub;
        each(i, sub);
        if (stop_) return;
        if (sub.count == 0) {
          ++passed;
        } else if (passed == 0 && (i == 0 || sub.score > bestScore)) {
          bestIndex = i;
          bestScore = sub.score;
        }
      }
      if (passed == 1) return;
      const uint32_t entry = record(out, kind, s, p, v);
      if (passed == 0) {
        Full best = sublist(out);
        each(bestIndex, best);
        setCauses(entry, best.count);
        merge(out, best);
      }
      return;
    }
  }
  // The entry of `kind` stands between `out` and the best one's entries.
  Out best = sublist(out, 1);
  for (size_t i = 0; i < count && !decided(passed); ++i) {
    Out sub = sublist(out, 1);
    each(i, sub);
    if (stop_) {
      drop(sub);
      drop(best);
      return;
    }
    if (isValid(sub)) {
      ++passed;
      drop(sub);
    } else if (passed == 0 && (i == 0 || (kIsTally<Out> && tallyScore(sub) > tallyScore(best)))) {
      drop(best);
      merge(best, sub);
    } else {
      drop(sub);
    }
  }
  if (passed != 0) drop(best);
  if (passed == 1 && exactlyOne) return;
  if (passed != 0 && !exactlyOne) return;
  const uint32_t entry = record(out, kind, s, p, v);
  if (stop_) return drop(best);
  setCauses(entry, entryCount(best));
  merge(out, best);
}

}  // namespace vmfv::validator::internal
