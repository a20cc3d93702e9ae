// The per-value procedure, walked over the document's text: values are read
// where they lie and never gathered into a tree, so memory follows the
// schema, the nesting depth and the violations found, not the document.
// Internal to the validator; use validator.h instead.
//
//   Walker walker(document::TextReader(text), schema.nodeCount(), limits, &bytes);
//   report::ValidationResult result = walker.validateRoot(schema.root(), kWalkStackBytes);
//   if (walker.failed()) fail(walker.failure());
//
// A walk has one of three shapes, by what its caller wants to know:
//  - Probe: does the value pass? It stops at the first violation. Used for
//    the walks whose violations are dropped when they pass: not, if, the
//    alternatives of anyOf and oneOf, the elements tried by contains.
//  - Tally: how many violations, and the match score, without building a
//    single message: used to choose among alternatives that all fail.
//  - Full: every violation with its message values. The match score only
//    ever chooses among failing alternatives, which tallies do, so a full
//    walk does not keep it.
// Alternatives are probed first; when all fail they are tallied, and only
// the winner is walked again in full.
//
// A value may be read several times: once per schema node that applies to
// it (alternatives, allOf, a member matched by patterns and declared). Each
// reading steps over the parts that its node does not look at. Objects read
// recently are kept with the places of their members, and ends of arrays and
// objects are kept for a while, so that the next reading of the same value
// goes straight from member to member.
//
// Objects: violations keep the order of the per-value procedure, although
// the text comes member by member: what a member's value gives is held per
// member (and per declared member) and put in place when the object closes.
// Violations are rare, so on a valid document this costs nothing. When a name
// appears twice in one object, the later value holds, as if the first one
// had never been there.
//
// Ceilings: a run lists at most a given number of violations (and report
// bytes): exactly the first ones of the list it would give without a limit.
// Since objects put their members' findings in place only when they close,
// the walk cannot simply stop at the n-th violation it meets. Instead every
// list of violations knows how many entries will certainly stand before it
// in the final list (Full::ahead); an entry that would stand at the ceiling
// or beyond is refused, the list is marked full, and the walks that feed it
// stop. Entries that are refused could never be among the first n, so the
// list is exact. A list only ever loses entries by being dropped whole (a
// name given again, an alternative that passes), which takes the entries
// after it along. Holding what sibling lists of an object found is bounded
// too: past the ceiling plus a margin the walk starts again, reading every
// object in the order of its checks (orderedObject), where each entry is
// met in its final place.
//
// Remembering: a referenced schema that can read a value more than once
// (alternatives, allOf, conditions, patterns) can meet the same value along
// many paths; its answers (probe, tally, and a full walk that found nothing)
// are kept per (node, value) in a fixed-size table, so such schemas cost
// time linear in the schema times the document.
//
// Recursion: one level of C++ recursion per schema node entered and per
// child value; the caller gives the walker a stack of kWalkStackBytes, and
// the walk measures how much of it is in use: where a schema nests its
// recursion in layers enough to pass it, the walk stops with a failure
// instead of overflowing. A
// schema node entered again for the same value, without stepping into a
// member or element in between, would repeat forever: the walk then stops
// with a failure naming the cycle. Only references that lie on such a loop
// of the schema are watched (see NodePlan::watchCycles).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "support/bytes.h"
#include "support/page_window.h"
#include "syntax/element_marks.h"
#include "validation/compiler/schema_node.h"
#include "validation/document/text_reader.h"
#include "validation/report/field_path.h"
#include "validation/report/result.h"
#include "validation/validator/internal/item_keys.h"
#include "validation/validator/internal/node_plan.h"

namespace vmfv::validator::internal {

using compiler::SchemaNode;
using document::TextReader;
using report::FieldPath;

// The stack a walk runs on: enough for a document and a schema both 10000
// levels deep, only reserved up front, not taken.
inline constexpr size_t kWalkStackBytes = size_t{512} << 20;

struct Probe {
  bool failed = false;
};

struct Tally {
  size_t count = 0;
  int64_t score = 0;
};

// A list of violations threaded through the walker's entry store, so that
// merging a sub-result costs O(1) however many entries it holds.
struct Full {
  static constexpr size_t kNone = SIZE_MAX;
  size_t head = kNone;
  size_t tail = kNone;
  size_t count = 0;
  size_t bytes = 0;  // the report lines of the entries
  // How many entries, and report bytes, certainly stand before this list's
  // first entry in the final list whenever the list itself is kept.
  size_t ahead = 0;
  size_t aheadBytes = 0;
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

// One member of an object, as found in the text.
struct MemberSpan {
  const char* key = nullptr;       // the name's opening quote
  const char* value = nullptr;     // the value's first byte
  const char* valueEnd = nullptr;  // just past the value; nullptr until known
  uint32_t nameLength = 0;         // raw bytes between the quotes
  bool escaped = false;
  document::RawString name() const { return {std::string_view(key + 1, nameLength), escaped}; }
};

// The result lists at most maxViolations violations, whose report lines
// take at most maxReportBytes (the first violation is listed whatever its
// size), and says when more exist.
struct WalkLimits {
  size_t maxViolations = SIZE_MAX;
  size_t maxReportBytes = SIZE_MAX;
};

class Walker {
 public:
  // `pages`, when given, holds the text: the walk brings its pages in ahead
  // of the reading and gives them back behind it. `marks`, when given, tell
  // where the elements of large arrays begin: the walk then hands the second
  // half of such an array to a second walker on a thread of its own.
  Walker(const TextReader& text, size_t nodeCount, WalkLimits limits, const Bytes* pages = nullptr,
         const syntax::ElementMarks* marks = nullptr);
  ~Walker();

  // Validates the document's first value at the path "(root)". The walk may
  // use `stackBytes` of the stack it runs on (below the caller's frame).
  report::ValidationResult validateRoot(const SchemaNode& root, size_t stackBytes);

  // True when the walk could not finish: a schema cycle or a nesting too deep
  // for the stack (failure() says where), or a text that is not the one the
  // syntax check accepted (changedText()).
  bool failed() const { return !failure_.empty() || changedText_; }
  const std::string& failure() const { return failure_; }
  bool changedText() const { return changedText_; }
  // Texts that the recorded violations view (unescaped member names); they
  // must outlive the walker, as long as the result is read.
  std::list<std::string> takeKeptTexts() { return std::move(kept_); }

 private:
  // The per-value procedure for `v` (the value's first byte) at path `p`.
  // Returns just past the value when this reading went through all of it,
  // else nullptr (see endOf()).
  template <class Out>
  const char* visit(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  // The same for a new value (element, member value, member name): starts a
  // new segment of the cycle chain.
  template <class Out>
  const char* visitChild(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
    if (!cycles_.empty() && knownCycle(s, v, modeOf<Out>())) return nullptr;
    const size_t saved = segmentStart_;
    segmentStart_ = chain_.size();
    const char* end = visit(s, v, p, out);
    segmentStart_ = saved;
    if (stop_ && cycleFailure_) noteCycle(s, v, modeOf<Out>());
    return end;
  }
  // Cycles met under a new value, by the walk that met them. A new value
  // starts its own segment of the chain, so what its walk meets depends on
  // the node, the value and how it is walked, not on the way there: the
  // object read again after a cycle (orderedObject) meets the cycles below
  // it at once instead of walking down to them again, which keeps a cycle
  // at the bottom of a deep document from costing the square of its depth.
  struct CycleKey {
    uint32_t node;
    uint32_t mode;
    const char* value;
    bool operator==(const CycleKey&) const = default;
  };
  struct CycleKeyHash {
    size_t operator()(const CycleKey& k) const {
      return std::hash<const char*>()(k.value) * 31 + k.node * 4 + k.mode;
    }
  };
  template <class Out>
  uint32_t modeOf() const {
    const uint32_t kind = kIsProbe<Out> ? 0 : kIsTally<Out> ? 1 : 2;
    return kind * 4 + (direct_ ? 2 : 0) + (ordered_ ? 1 : 0);
  }
  bool knownCycle(const SchemaNode& s, const char* v, uint32_t mode);
  void noteCycle(const SchemaNode& s, const char* v, uint32_t mode);
  template <class Out>
  const char* visitReferenced(const SchemaNode& target, const char* v, const FieldPath& p, Out& out);

  // Check groups.
  template <class Out>
  void combinators(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void anyOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void oneOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void allOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void dependencies(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void condition(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  // const and enum; `end` is the value's end when known.
  template <class Out>
  void constAndEnum(const SchemaNode& s, const char* v, const char* end, const FieldPath& p,
                    Out& out);
  template <class Out>
  void numberChecks(const SchemaNode& s, std::string_view number, const char* v, const FieldPath& p,
                    Out& out);
  template <class Out>
  void stringChecks(const SchemaNode& s, std::string_view text, const char* v, const FieldPath& p,
                    Out& out);
  template <class Out>
  const char* arrayChecks(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void containsCheck(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void containsDirect(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);

  // Halves of large arrays (see the constructor). splitItems() is called
  // with the array, its path and its node; when the array has marks it
  // starts the helper on the second half and returns the element index
  // where that half begins, else SIZE_MAX. joinItems() waits for the helper
  // and, when its result can be used as it is, merges it into `out` and
  // returns true with the element count and the array's end; otherwise the
  // caller reads the second half itself.
  // `out` is the list the elements go to: the helper's entries follow it.
  uint64_t splitItems(const SchemaNode& items, const char* v, const FieldPath& p, const Full& out);
  // `at` is where this walker found the element at the split index: the
  // halves join only when it is where the helper began (nullptr: this half
  // ended first, the helper's part is dropped).
  bool joinItems(Full& out, const char* at, uint64_t& count, const char*& end);
  // The helper's part: elements after `comma` (index firstIndex) to the end
  // of the array, each against `items`, into a list that follows `before`.
  void walkTail(const SchemaNode& items, const char* comma, uint64_t firstIndex, const FieldPath& p,
                Full before);
  // Object checks, const and enum, and the declared members: one reading of
  // the members serves all three (readObject), in the order of the text;
  // after a schema cycle, and when the walk starts again to meet entries in
  // their final order, in the order of the checks (orderedObject).
  template <class Out>
  const char* objectValue(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  const char* readObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  const char* orderedObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);

  // The members of the object at v, one call of fn(const MemberSpan&) each,
  // in the order of the text; fn returns the end of the member's value (the
  // span's valueEnd when known, else found by reading it), or nullptr to
  // stop. Objects read once are remembered for a while with the places of
  // their members, so that the next reading of the same object (another
  // alternative, a condition, allOf) goes straight from member to member.
  // Returns just past the object, or nullptr when stopped or malformed.
  template <class Fn>
  const char* forEachMember(const char* v, Fn&& fn);
  // The same, reading the text; the first `skip` members are only stepped over.
  template <class Fn>
  const char* forEachMemberRead(const char* v, Fn&& fn, size_t skip);

  // Chooses among `count` failing alternatives (anyOf, oneOf, contains):
  // each(i, sub) walks alternative i into a Tally or a Full. Tallies them
  // and merges the first with the highest score, walked again in full when
  // entries are wanted.
  template <class Out, class Each>
  void mergeBestFailing(size_t count, Each&& each, Out& out) {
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
  void directChoice(size_t count, bool exactlyOne, report::Kind kind, const FieldPath& p,
                    const char* v, Each&& each, Out& out) {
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
        record(out, kind, p, v);
        if (passed == 0) {
          Full best = sublist(out);
          each(bestIndex, best);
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
      } else if (passed == 0 && (i == 0 || betterScore(sub, best))) {
        drop(best);
        merge(best, sub);
      } else {
        drop(sub);
      }
    }
    if (passed != 0) drop(best);
    if (passed == 1 && exactlyOne) return;
    if (passed != 0 && !exactlyOne) return;
    record(out, kind, p, v);
    if (stop_) return drop(best);
    merge(out, best);
  }
  template <class Out>
  static bool betterScore(const Out& a, const Out& b) {
    if constexpr (kIsTally<Out>) {
      return a.score > b.score;
    } else {
      return false;
    }
  }
  // Sets a flag for a scope.
  class DirectScope {
   public:
    explicit DirectScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~DirectScope() { flag_ = saved_; }
    DirectScope(const DirectScope&) = delete;
    DirectScope& operator=(const DirectScope&) = delete;

   private:
    bool& flag_;
    const bool saved_;
  };

  // A new list whose entries will follow those of `out`, with `gap` entries
  // recorded into `out` in between; for a Probe or a Tally, a new one.
  template <class Out>
  static Out sublist(const Out& out, size_t gap = 0) {
    Out sub;
    if constexpr (kIsFull<Out>) {
      sub.ahead = out.ahead + out.count + gap;
      sub.aheadBytes = out.aheadBytes + out.bytes;
    }
    return sub;
  }

  // Recording. `at` is where the offending value starts in the text.
  template <class Out, class Fill>
  void record(Out& out, report::Kind kind, const FieldPath& p, const char* at, Fill&& fill) {
    if constexpr (kIsProbe<Out>) {
      out.failed = true;
    } else if constexpr (kIsTally<Out>) {
      addClamped(out.count, 1);
      addClamped(out.score, -2);
    } else {
      if (stop_ || out.full) return;
      if (out.ahead + out.count >= limits_.maxViolations) {
        out.full = true;
        return;
      }
      report::Details details;
      fill(details);
      append(out, kind, p, at, details);
    }
  }
  template <class Out>
  void record(Out& out, report::Kind kind, const FieldPath& p, const char* at) {
    record(out, kind, p, at, [](report::Details&) {});
  }
  template <class Out>
  static void addScore(Out& out, int64_t n) {
    if constexpr (kIsTally<Out>) addClamped(out.score, n);
  }
  template <class Out>
  static bool isValid(const Out& out) {
    if constexpr (kIsProbe<Out>) {
      return !out.failed;
    } else if constexpr (kIsTally<Out>) {
      return out.count == 0;
    } else {
      return out.count == 0 && !out.full;
    }
  }
  // Appends `from` to `into`, adds its score, and empties it. Nothing is
  // appended to a full list: it would stand after a refused entry.
  template <class Out>
  void merge(Out& into, Out& from) {
    if constexpr (kIsProbe<Out>) {
      into.failed = into.failed || from.failed;
    } else if constexpr (kIsTally<Out>) {
      addClamped(into.count, from.count);
      addClamped(into.score, from.score);
    } else {
      if (into.full) return drop(from);
      if (from.count != 0) {
        if (into.tail == Full::kNone) {
          into.head = from.head;
        } else {
          entries_[into.tail].next = from.head;
        }
        into.tail = from.tail;
        into.count += from.count;
        into.bytes += from.bytes;
      }
      into.full = from.full;
    }
    from = Out{};
  }
  // Forgets a sub-result that is not merged (entries go back for reuse).
  template <class Out>
  void drop(Out& from) {
    if constexpr (kIsFull<Out>) {
      if (from.tail != Full::kNone) {
        entries_[from.tail].next = freeEntries_;
        freeEntries_ = from.head;
        liveEntries_ -= from.count;
        liveBytes_ -= from.bytes;
      }
    }
    from = Out{};
  }
  void append(Full& out, report::Kind kind, const FieldPath& p, const char* at,
              const report::Details& details);
  // Appends an error whose line takes `bytes`, made here or by the helper of
  // a split array; refused (and the list marked full) at the ceilings.
  void adopt(Full& out, report::ResultError&& error, size_t bytes);

  // Whether the walk must go no further: a failure, or (for a probe) a first
  // violation, or (for a full list) a ceiling.
  template <class Out>
  bool stopped(const Out& out) const {
    if constexpr (kIsTally<Out>) {
      return stop_;
    } else if constexpr (kIsProbe<Out>) {
      return stop_ || out.failed;
    } else {
      return stop_ || out.full;
    }
  }

  // Stack: whether the walk may go one level deeper; else it fails.
  bool stackLeft(const FieldPath& p) {
    if (static_cast<const char*>(__builtin_frame_address(0)) >= stackLimit_) return true;
    tooDeep(p);
    return false;
  }
  void tooDeep(const FieldPath& p);
  // Where the walk's stack must not reach: set from the frame of the entry
  // point and the room the caller gives it.
  void setStackRoom(size_t bytes);

  // Just past the value at v: from the table of recent container ends, else
  // read. nullptr (and the walk fails) when the text is not well-formed.
  const char* endOf(const char* v);
  void rememberEnd(const char* v, const char* end) { ends_[endSlot(v)] = KnownEnd{v, end}; }
  static size_t endSlot(const char* v) { return (reinterpret_cast<uintptr_t>(v) >> 1) & (kEndSlots - 1); }
  // The text no longer is what the syntax check accepted.
  void malformed();

  // Paging: called as the reading moves on through arrays and objects. A
  // null p (the text ended where it should not) leaves the window alone.
  void advanceTo(const char* p) {
    if (pages_ != nullptr && p != nullptr) pages_->at(p);
  }

  // A text for a message that must outlive the walk (an unescaped name).
  std::string_view keep(std::string_view text);

  // Cycle detection: the referring nodes entered for the current value are
  // chain_[segmentStart_..]. enter() returns false (and fails) when `s` is
  // already among them.
  bool enter(const SchemaNode& s, const FieldPath& p);
  void leave();

  const TextReader& text_;
  const WalkLimits limits_;
  const Bytes* bytes_;
  std::unique_ptr<PageWindow> pages_;
  const syntax::ElementMarks* marks_;
  // The second walker, and what it found for the array half it was given.
  struct Split;
  std::unique_ptr<Split> split_;
  // The helper's result for its half (see walkTail).
  Full tailFound_;
  uint64_t tailCount_ = 0;
  const char* tailEnd_ = nullptr;
  const char* tailStart_ = nullptr;  // the first element of the helper's half
  const size_t nodeCount_;
  bool stop_ = false;
  const char* stackLimit_ = nullptr;
  // The entries held, and their report bytes: past the ceilings plus a
  // margin, the walk starts again in the order of the checks (reorder_).
  size_t liveBytes_ = 0;
  bool reorder_ = false;
  bool changedText_ = false;
  bool cycleFailure_ = false;  // failure_ is a cycle, met in a value
  bool direct_ = false;        // see directChoice
  bool ordered_ = false;       // see orderedObject
  std::unordered_map<CycleKey, std::shared_ptr<const std::string>, CycleKeyHash> cycles_;
  std::shared_ptr<const std::string> cycleText_;  // failure_, shared by the entries of cycles_
  std::string failure_;

  // Every recorded violation, linked into the lists of the Full outputs;
  // entries of dropped sub-results are linked into a free list.
  struct Entry {
    report::ResultError error;
    size_t next;
    size_t bytes;  // of its report line
  };
  std::vector<Entry> entries_;
  size_t freeEntries_ = Full::kNone;
  size_t liveEntries_ = 0;
  // A list, so that texts keep their place when the lists of two walkers are
  // joined or handed on.
  std::list<std::string> kept_;

  std::vector<const SchemaNode*> chain_;
  size_t segmentStart_ = 0;
  static constexpr size_t kScanLimit = 32;
  struct ChainKeyHash {
    size_t operator()(const std::pair<const SchemaNode*, size_t>& k) const {
      return std::hash<const void*>{}(k.first) * 31 + k.second;
    }
  };
  std::unordered_set<std::pair<const SchemaNode*, size_t>, ChainKeyHash> longChain_;

  // What the walk derives once per schema node, by node id; shared with the
  // second walker.
  std::shared_ptr<const std::vector<NodePlan>> planStore_;
  const NodePlan* plans_ = nullptr;

  // Answers kept per (referenced node, value): a direct-mapped table, so
  // that memory stays fixed; a collision only costs a walk again.
  struct Memo {
    const char* value = nullptr;
    const char* end = nullptr;   // the value's end, when a walk found it
    uint32_t node = UINT32_MAX;  // node id
    int8_t probeFailed = -1;     // -1: not known
    bool hasTally = false;
    uint32_t count = 0;          // a tally is kept only when it fits
    int32_t score = 0;
  };
  // Small enough to stay in the processor's cache: most lookups are for
  // pairs met once, and a miss must cost little.
  static constexpr size_t kMemoSlots = size_t{1} << 10;
  std::vector<Memo> memo_;
  Memo& memoSlot(const SchemaNode& node, const char* v);

  // Objects read recently, with the places of their members, direct-mapped
  // by position; objects with many members are not kept.
  struct ObjectLayout {
    const char* object = nullptr;
    const char* end = nullptr;
    std::vector<MemberSpan> members;
  };
  static constexpr size_t kLayoutSlots = 256;
  static constexpr size_t kLayoutMembers = 64;
  std::vector<ObjectLayout> layouts_;
  std::vector<MemberSpan> layoutScratch_;  // members of the objects being read

  // Ends of recently read arrays and objects, direct-mapped by position.
  struct KnownEnd {
    const char* value = nullptr;
    const char* end = nullptr;
  };
  static constexpr size_t kEndSlots = size_t{1} << 12;
  std::array<KnownEnd, kEndSlots> ends_{};

  // Reused buffers. Arrays with uniqueItems nest, so their keys come from a
  // stack of key sets.
  std::string canonical_;
  std::string stringScratch_;
  std::vector<std::unique_ptr<ItemKeys>> itemKeys_;
  size_t itemKeysInUse_ = 0;

  // Per-member bookkeeping of the objects being read, one stack per shape.
  // A member of an object is read once, in the order of the text; a name
  // that comes again replaces what its earlier value gave, in place.
  template <class Out>
  struct MemberRecord {
    std::string_view name;
    int32_t declared = -1;
    bool matched = false;  // matched a pattern of patternProperties
    bool walked = false;   // probes: its value was read (see readObject)
    // The name as first met: decoded from escapes (then it lives only as long
    // as the object is read), or a view of the text.
    bool decoded = false;
    const char* key = nullptr;    // the latest occurrence's name and value
    const char* value = nullptr;
    Out byPattern;         // patternProperties and additionalProperties
    Out byName;            // propertyNames
  };
  template <class Out>
  struct DeclaredSlot {
    int32_t state = -1;    // kAbsent, kPresent, or the index of the member's record
    bool walked = false;   // probes: its value was read
    const char* value = nullptr;  // the latest occurrence's value
    Out walk;              // the walk of the member's value
  };
  template <class Out>
  struct ObjectStacks {
    std::vector<MemberRecord<Out>> records;
    std::vector<DeclaredSlot<Out>> declared;
    // Records by name, for objects with many: open addressing, indices
    // relative to the object's first record, -1 empty.
    std::vector<int32_t> index;
    std::deque<std::string> names;  // unescaped names of open objects
  };
  ObjectStacks<Probe> probeStacks_;
  ObjectStacks<Tally> tallyStacks_;
  ObjectStacks<Full> fullStacks_;
  template <class Out>
  ObjectStacks<Out>& stacks() {
    if constexpr (kIsProbe<Out>) {
      return probeStacks_;
    } else if constexpr (kIsTally<Out>) {
      return tallyStacks_;
    } else {
      return fullStacks_;
    }
  }
};

}  // namespace vmfv::validator::internal
