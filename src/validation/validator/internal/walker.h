// The per-value procedure, walked over the document's text: values are read
// where they lie and never gathered into a tree, so memory follows the
// schema, the nesting depth and the violations found, not the document.
// Internal to the validator; use validator.h instead.
//
//   WalkContext context{reader, plans, limits, &bytes, &marks};
//   Walker walker(context);
//   report::ValidationResult result = walker.validateRoot(schema.root(), kWalkStackBytes);
//   if (walker.failed()) fail(walker.failure());
//
// A walk has one of three shapes (outputs.h): a probe, a tally or a full
// walk. Alternatives are probed first; when all fail they are tallied, and
// only the winner is walked again in full.
//
// The checks of one value are the rows of the keyword table (keywords.h), in
// its order, stage by stage; the readings of arrays and objects walk their
// elements and members on the way. What the walk keeps besides its results
// is in small parts, each with one job: the violations (Entries), the cycle
// watch (CycleGuard), what it remembers of the text and of its answers
// (ReadCache), and, for the objects being read, their members (objects.cpp).
// The second walker of a large array is made from the same WalkContext.
//
// Objects: violations keep the order of the per-value procedure, although
// the text comes member by member: what a member's value gives is held per
// member (and per declared member) and put in place when the object closes.
// When a name appears twice in one object, the later value holds, as if the
// first one had never been there. After a schema cycle, and when the walk
// starts again because it held more than the ceilings allow, objects are
// read in the order of their checks instead (ordered_).
//
// Recursion: one level of C++ recursion per schema node entered and per
// child value; the caller gives the walker a stack of kWalkStackBytes, and
// the walk measures how much of it is in use: where a schema nests its
// recursion in layers enough to pass it, the walk stops with a failure
// instead of overflowing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "support/bytes.h"
#include "support/page_window.h"
#include "syntax/element_marks.h"
#include "validation/compiler/schema_node.h"
#include "validation/document/text_reader.h"
#include "report/field_path.h"
#include "report/result.h"
#include "validation/validator/internal/cycle_guard.h"
#include "validation/validator/internal/keywords.h"
#include "validation/validator/internal/node_plan.h"
#include "validation/validator/internal/outputs.h"
#include "validation/validator/internal/read_cache.h"

namespace vmfv::validator::internal {

using compiler::SchemaNode;
using document::TextReader;
using report::FieldPath;

// The stack a walk runs on: enough for a document and a schema both 10000
// levels deep, only reserved up front, not taken.
inline constexpr size_t kWalkStackBytes = size_t{512} << 20;

// What every walker of one validation reads and never changes.
struct WalkContext {
  const TextReader& text;
  const NodePlan* plans;  // by node id
  WalkLimits limits;
  // The mapped text: the walk brings its pages in ahead of the reading and
  // gives them back behind it. nullptr: a text in memory.
  const Bytes* pages = nullptr;
  // Where the elements of large arrays begin: the walk then hands the second
  // half of such an array to a second walker on a thread of its own.
  const syntax::ElementMarks* marks = nullptr;
};

template <class Out>
class ObjectReading;

class Walker {
 public:
  // `pageFloor`: where the walker's reading begins, for the second walker.
  explicit Walker(const WalkContext& context, size_t pageFloor = 0);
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
  std::list<std::string> takeKeptTexts() { return entries_.takeKept(); }

 private:
  friend struct KeywordChecks;
  struct Split;
  struct Scratch;

  // The per-value procedure for `v` (the value's first byte) at path `p`.
  // Returns just past the value when this reading went through all of it,
  // else nullptr (see endOf()).
  template <class Out>
  const char* visit(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  // The same for a new value (element, member value, member name): starts a
  // new segment of the cycle chain.
  template <class Out>
  const char* visitChild(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
    if (cycles_.anyKnown() && knownCycle(s, v, modeOf<Out>())) return nullptr;
    const size_t saved = cycles_.beginValue();
    // A plain reference leads straight to the end of its chain (NodePlan::direct).
    const SchemaNode* direct = plans_[s.id].direct;
    const char* end = visit(direct != nullptr ? *direct : s, v, p, out);
    cycles_.endValue(saved);
    if (stop_ && cycleFailure_) cycles_.note(s, v, modeOf<Out>(), cycleText_);
    return end;
  }
  bool knownCycle(const SchemaNode& s, const char* v, uint32_t mode);
  template <class Out>
  const char* visitReferenced(const SchemaNode& target, const char* v, const FieldPath& p, Out& out);
  // The checks of one stage, in the table's order; the stage's score.
  template <class Out>
  void runStage(Stage stage, const SchemaNode& s, Facts& facts, const FieldPath& p, Out& out) {
    const uint64_t checks = plans_[s.id].stage(stage);
    if (checks != 0) runChecks(checks, s, facts, p, out);
    addScore(out, 1);
  }
  template <class Out>
  void runChecks(uint64_t checks, const SchemaNode& s, Facts& facts, const FieldPath& p, Out& out) {
    for (; checks != 0 && !stopped(out); checks &= checks - 1) {
      if (const CheckFn<Out> check = row(static_cast<size_t>(__builtin_ctzll(checks))).check<Out>()) {
        check(*this, s, facts, p, out);
      }
    }
  }
  // How a walk of shape Out is walking now, for the cycles it meets.
  template <class Out>
  uint32_t modeOf() const {
    const uint32_t kind = kIsProbe<Out> ? 0 : kIsTally<Out> ? 1 : 2;
    return kind * 4 + (direct_ ? 2 : 0) + (ordered_ ? 1 : 0);
  }

  // Combinators (combinators.cpp).
  template <class Out>
  void anyOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void oneOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void allOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void dependencies(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);  // objects.cpp
  template <class Out>
  void condition(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  // Chooses among failing alternatives (choices.h).
  template <class Out, class Each>
  void mergeBestFailing(size_t count, Each&& each, Out& out);
  template <class Out, class Each>
  void directChoice(size_t count, bool exactlyOne, report::Kind kind, const SchemaNode& s, const FieldPath& p,
                    const char* v, Each&& each, Out& out);

  // Arrays (arrays.cpp): the elements, then the array's stage.
  template <class Out>
  const char* arrayValue(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  void contains(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  // Halves of large arrays (split.cpp): splitItems() starts the second walker
  // on the second half of the array at v, whose elements go to `out`, and
  // returns the index where that half begins (SIZE_MAX: no split). joinItems()
  // waits for it and, when this walker found the element at that index where
  // the helper began (`at`), appends its entries and gives the element count
  // and the array's end; with `at` nullptr it only drops the helper's part.
  uint64_t splitItems(const SchemaNode& items, const char* v, const FieldPath& p, const Full& out);
  bool joinItems(Full& out, const char* at, uint64_t& count, const char*& end);
  void walkTail(const SchemaNode& items, const char* comma, uint64_t firstIndex, const FieldPath& p,
                Split& into);

  // Objects (objects.cpp): the object's stage, const and enum, and the
  // declared members, from one reading of the members.
  template <class Out>
  const char* objectValue(const SchemaNode& s, const char* v, const FieldPath& p, Out& out);
  template <class Out>
  const char* readObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out, bool ordered);
  // A probe of a node whose plan has quickProbe, in one pass over the
  // members (objects.cpp).
  const char* probeObject(const SchemaNode& s, const char* v, const FieldPath& p, Probe& out);
  // A full walk of an object against a node whose plan has simpleObject
  // (objects.cpp).
  const char* readSimpleObject(const SchemaNode& s, const char* v, const FieldPath& p, Full& out);
  template <class Out>
  friend class ObjectReading;  // objects.cpp
  // The members of the object at v, one call of fn(const MemberSpan&) each,
  // in the order of the text; fn returns the end of the member's value (the
  // span's valueEnd when known, else found by reading it), or nullptr to
  // stop. Returns just past the object, or nullptr when stopped or
  // malformed. Objects read recently go straight from member to member.
  template <class Fn>
  const char* forEachMember(const char* v, Fn&& fn);
  template <class Fn>
  const char* readMembers(const char* v, Fn&& fn, size_t skip);

  // Recording. `s` is the node whose keyword recorded the violation, `at`
  // where the offending value starts in the text. Returns the entry's index
  // in the store when one was added (see setCauses), else Full::kNone.
  template <class Out, class Fill>
  uint32_t record(Out& out, report::Kind kind, const SchemaNode& s, const FieldPath& p, const char* at,
                  Fill&& fill) {
    if constexpr (kIsProbe<Out>) {
      out.failed = true;
    } else if constexpr (kIsTally<Out>) {
      addClamped(out.count, 1);
      addClamped(out.score, -2);
    } else {
      if (stop_ || out.full) return Full::kNone;
      if (out.ahead + out.count >= entries_.limits().maxViolations) {
        out.full = true;
        return Full::kNone;
      }
      report::Details details;
      fill(details);
      return append(out, kind, s, p, at, details);
    }
    return Full::kNone;
  }
  template <class Out>
  uint32_t record(Out& out, report::Kind kind, const SchemaNode& s, const FieldPath& p, const char* at) {
    return record(out, kind, s, p, at, [](report::Details&) {});
  }
  uint32_t append(Full& out, report::Kind kind, const SchemaNode& s, const FieldPath& p, const char* at,
                  const report::Details& details);
  // A combinator's violation (record's `entry`) stands for the `causes`
  // violations of its subschemas recorded with it.
  void setCauses(uint32_t entry, uint32_t causes) {
    if (entry != Full::kNone) entries_.setCauses(entry, causes);
  }
  // Appends `from` to `into`, adds its score, and empties it.
  template <class Out>
  void merge(Out& into, Out& from) {
    if constexpr (kIsProbe<Out>) {
      into.failed = into.failed || from.failed;
    } else if constexpr (kIsTally<Out>) {
      addClamped(into.count, from.count);
      addClamped(into.score, from.score);
    } else if (from.count != 0 || from.full) {
      entries_.append(into, from);
    }
    from = Out{};
  }
  // Forgets a list that is not merged (entries go back for reuse).
  template <class Out>
  void drop(Out& from) {
    if constexpr (kIsFull<Out>) entries_.drop(from);
    from = Out{};
  }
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

  // Just past the value at v: from what is remembered, else read. nullptr
  // (and the walk fails) when the text is not well-formed.
  const char* endOf(const char* v);
  // The text no longer is what the syntax check accepted.
  void malformed();
  // Paging: called as the reading moves on. A null p (the text ended where
  // it should not) leaves the window alone.
  void advanceTo(const char* p) {
    if (pages_ != nullptr && p != nullptr) pages_->at(p);
  }
  // Stack: whether the walk may go one level deeper; else it fails.
  bool stackLeft(const FieldPath& p) {
    if (static_cast<const char*>(__builtin_frame_address(0)) >= stackLimit_) return true;
    tooDeep(p);
    return false;
  }
  void tooDeep(const FieldPath& p);
  void setStackRoom(size_t bytes);
  // Cycles: fails with the cycle's text (the first failure stands).
  void cycleAt(const SchemaNode& s, const FieldPath& p);
  void failWith(std::shared_ptr<const std::string> text);

  const WalkContext& context_;
  TextReader text_;  // the context's, followed by this walker's window
  const NodePlan* plans_;
  Entries entries_;
  CycleGuard cycles_;
  ReadCache cache_;
  std::unique_ptr<PageWindow> pages_;
  std::unique_ptr<Split> split_;
  std::unique_ptr<Scratch> scratch_;
  const char* stackLimit_ = nullptr;
  bool stop_ = false;
  bool changedText_ = false;
  bool reorder_ = false;       // held more than the ceilings allow: start again, in order
  bool cycleFailure_ = false;  // failure_ is a cycle, met in a value
  bool direct_ = false;        // alternatives walked without probes (see directChoice)
  bool ordered_ = false;       // objects read in the order of their checks
  std::shared_ptr<const std::string> cycleText_;  // failure_, shared with the cycles kept
  std::string failure_;
};

}  // namespace vmfv::validator::internal
