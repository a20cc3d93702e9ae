// What one walk of a value gives, by what its caller wants to know, and the
// store of the violations that full walks record. Internal to the validator.
//
//  - Probe: does the value pass? It stops at the first violation. Used for
//    the walks whose violations are dropped when they pass: not, if, the
//    alternatives of anyOf and oneOf, the elements tried by contains.
//  - Tally: how many violations, and the match score, without building a
//    single message: used to choose among alternatives that all fail.
//  - Full: every violation with its message values, as a list threaded
//    through the walker's Entries. The match score only ever chooses among
//    failing alternatives, which tallies do, so a full walk does not keep it.
//
//   Entries entries(limits);
//   Full list;
//   entries.add(list, std::move(error), error.lineSize());
//   report::ValidationResult result = entries.take(list);
//
// Ceilings: a result lists at most a given number of violations (and report
// bytes): exactly the first ones of the list it would give without a limit.
// Since objects put their members' findings in place only when they close,
// the walk cannot simply stop at the n-th violation it meets. Instead every
// list knows how many entries will certainly stand before it in the final
// list (Full::ahead); an entry that would stand at the ceiling or beyond is
// refused, the list is marked full, and the walks that feed it stop. Entries
// that are refused could never be among the first n, so the list is exact.
// A list only ever loses entries by being dropped whole (a name given again,
// an alternative that passes), which takes the entries after it along.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "report/result.h"

namespace vmfv::validator::internal {

struct Probe {
  bool failed = false;
};

struct Tally {
  size_t count = 0;
  int64_t score = 0;
};

// Small, since lists are made and handed on for every member and element:
// the ceilings keep every count and size within 32 bits (Entries clamps
// them below kMaxCount).
struct Full {
  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr uint32_t kMaxCount = uint32_t{1} << 31;
  uint32_t head = kNone;
  uint32_t tail = kNone;
  uint32_t count = 0;
  uint32_t bytes = 0;  // the report lines of the entries
  // How many entries, and report bytes, certainly stand before this list's
  // first entry in the final list whenever the list itself is kept.
  uint32_t ahead = 0;
  uint32_t aheadBytes = 0;
  // An entry was refused at a ceiling: more violations exist than can be
  // listed, and nothing may follow in this list.
  bool full = false;
};

template <class Out>
inline constexpr bool kIsProbe = std::is_same_v<Out, Probe>;
template <class Out>
inline constexpr bool kIsTally = std::is_same_v<Out, Tally>;
template <class Out>
inline constexpr bool kIsFull = std::is_same_v<Out, Full>;

// Counts and scores of walks that meet one value along many paths can outgrow
// any machine word; they stick at the ends of the range instead of wrapping
// around, so that a failing walk never reads as passing.
inline void addClamped(int64_t& into, int64_t n) {
  if (__builtin_add_overflow(into, n, &into)) into = n > 0 ? INT64_MAX : INT64_MIN;
}
inline void addClamped(size_t& into, size_t n) {
  if (__builtin_add_overflow(into, n, &into)) into = SIZE_MAX;
}

// A new list whose entries will follow those of `out`, with `gap` entries
// recorded into `out` in between; for a Probe or a Tally, a new one.
template <class Out>
Out sublist(const Out& out, size_t gap = 0) {
  Out sub;
  if constexpr (kIsFull<Out>) {
    sub.ahead = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{out.ahead} + out.count + gap, Full::kMaxCount));
    sub.aheadBytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{out.aheadBytes} + out.bytes, Full::kMaxCount));
  }
  return sub;
}

template <class Out>
bool isValid(const Out& out) {
  if constexpr (kIsProbe<Out>) {
    return !out.failed;
  } else if constexpr (kIsTally<Out>) {
    return out.count == 0;
  } else {
    return out.count == 0 && !out.full;
  }
}

// The entries of a full list; 0 for the other shapes, which hold none.
template <class Out>
uint32_t entryCount(const Out& out) {
  if constexpr (kIsFull<Out>) {
    return out.count;
  } else {
    return 0;
  }
}

template <class Out>
void addScore(Out& out, int64_t n) {
  if constexpr (kIsTally<Out>) addClamped(out.score, n);
}

// The match score of a tally; 0 for the other shapes, which keep none.
template <class Out>
int64_t tallyScore(const Out& out) {
  if constexpr (kIsTally<Out>) {
    return out.score;
  } else {
    return 0;
  }
}

// The result lists at most maxViolations violations, whose report lines
// take at most maxReportBytes (the first violation is listed whatever its
// size), and says when more exist.
struct WalkLimits {
  size_t maxViolations = SIZE_MAX;
  size_t maxReportBytes = SIZE_MAX;
};

// Every violation one walker recorded, linked into the lists of its Full
// outputs, so that appending a list to another costs O(1) however many
// entries it holds; entries of dropped lists go back for reuse.
class Entries {
 public:
  explicit Entries(WalkLimits limits)
      : limits_{std::min<size_t>(limits.maxViolations, Full::kMaxCount / 2),
                std::min<size_t>(limits.maxReportBytes, Full::kMaxCount / 2)} {}
  const WalkLimits& limits() const { return limits_; }

  // Appends `error`, whose report line takes `bytes`, to `list`; refused
  // (and the list marked full) where it would stand at a ceiling. Returns
  // the entry's index, or Full::kNone when refused.
  uint32_t add(Full& list, report::ResultError&& error, size_t bytes);
  // Sets the causes (report::ResultError::causes) of the entry at `index`.
  void setCauses(uint32_t index, uint32_t causes) { entries_[index].error.causes = causes; }
  // Whether more is held than the ceilings allow plus a margin: lists of one
  // object's members, each within the ceilings, may hold more together.
  bool overfull() const;
  // Appends `from` to `into` and empties it; nothing is appended to a full
  // list, since it would stand after a refused entry.
  void append(Full& into, Full& from);
  // Forgets a list that is not appended anywhere.
  void drop(Full& list);
  // Appends the entries of `list`, a list of `other`, to `into`, within the
  // ceilings.
  void adopt(Full& into, Entries& other, const Full& list);
  // The first entries of `list` within the ceilings (the first one whatever
  // its size), marked when more exist. Empties the store.
  report::ValidationResult take(Full& list);
  void clear();

  // A text that the entries view and that must outlive the walk (an
  // unescaped member name).
  std::string_view keep(std::string_view text) { return kept_.emplace_back(text); }
  // A list, so that texts keep their place when handed on.
  std::list<std::string> takeKept() { return std::move(kept_); }

 private:
  struct Entry {
    report::ResultError error;
    uint32_t next;
    uint32_t bytes;  // of its report line
  };
  WalkLimits limits_;
  std::vector<Entry> entries_;
  uint32_t free_ = Full::kNone;
  size_t live_ = 0;
  size_t liveBytes_ = 0;
  std::list<std::string> kept_;
};

}  // namespace vmfv::validator::internal
