// The per-value procedure: walks one document value against one compiled
// schema node and records the violations. Internal to the validator; use
// validator.h instead.
//
//   Walker walker;
//   report::ValidationResult result = walker.validateRoot(root, document.root());
//   if (walker.aborted()) fail(walker.failure());
//
// Every check runs in one of two modes, chosen by the type of the output:
//  - Full: every violation is recorded with its description values and the
//    match score is kept;
//  - Probe: only "does the value pass?" is asked, and the walk stops at the
//    first violation. It serves the sub-results that are dropped when they
//    pass (not, if, the alternatives of anyOf and oneOf, the elements tried
//    by contains); when the full entries of failing alternatives are needed
//    after all, they are walked again in full, and everything below such a
//    walk goes straight to full mode (no probing again at every level).
//    Passing values, the common case, so never pay for building messages
//    they would throw away.
//
// Alternatives that all fail are first walked for their match scores alone
// (no entries built); only the winner is then walked again in full. Score
// and probe answers of a referenced schema for an array or object depend on
// that pair alone, so they are kept per (schema node, value): a schema whose
// alternatives recurse into the same value through several references is
// then walked once per pair, not once per path to it.
//
// Recursion: one level of C++ recursion per schema node entered and per
// child value; the caller runs the walker on a thread with a large stack.
// A schema node entered again for the same value, without stepping into a
// member or element in between, would repeat forever: the walk then stops
// and aborted() reports the cycle.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "validation/compiler/schema_node.h"
#include "validation/json/value.h"
#include "report/field_path.h"
#include "report/result.h"
#include "validator/oracle/value_text.h"

namespace vmfv::oracle {

using compiler::SchemaNode;
using report::FieldPath;

// Output of a full walk: a list of violations threaded through the walker's
// entry store, so that merging a sub-result is O(1) however many entries it
// holds (failures merged up through thousands of levels stay linear).
struct Full {
  static constexpr size_t kNone = SIZE_MAX;
  size_t head = kNone;
  size_t tail = kNone;
  size_t count = 0;
  int64_t score = 0;
  bool valid() const { return count == 0; }
};
// Output of a probing walk.
struct Probe {
  bool failed = false;
};

// Counts and scores of walks that meet one value along many paths (a
// reference taken by two branches at every level doubles them per level) can
// outgrow any machine word. They stick at the ends of the range instead of
// wrapping around, so that a failing walk never reads as passing.
inline void addClamped(int64_t& into, int64_t n) {
  if (__builtin_add_overflow(into, n, &into)) into = n > 0 ? INT64_MAX : INT64_MIN;
}
inline void addClamped(size_t& into, size_t n) {
  if (__builtin_add_overflow(into, n, &into)) into = SIZE_MAX;
}

template <class Out>
inline constexpr bool kIsFull = std::is_same_v<Out, Full>;

// Marks a walk whose entries are wanted: below it, alternatives are walked
// in full at once instead of being probed first.
class DirectScope {
 public:
  explicit DirectScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
  ~DirectScope() { flag_ = saved_; }
  DirectScope(const DirectScope&) = delete;
  DirectScope& operator=(const DirectScope&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Marks a walk of which only the count of violations and the match score
// are wanted: record() then links no entries.
using ScoreOnlyScope = DirectScope;

class Walker {
 public:
  // Validates the document root at the path "(root)".
  report::ValidationResult validateRoot(const SchemaNode& root, const json::Value& document);

  // True once a schema cycle stopped the walk; the result is then incomplete.
  bool aborted() const { return aborted_; }
  const std::string& failure() const { return failure_; }

  // The per-value procedure for value `v` at path `p` against node `s`; `v`
  // is the same value as the caller's (a reference, an alternative, a
  // condition, a schema dependency).
  template <class Out>
  void visit(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);

 private:
  // The procedure for a new value: an element, a member's value, a member's
  // name. Starts a fresh chain for cycle detection.
  template <class Out>
  void visitChild(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);

  // Groups of checks, in the order of the per-value procedure.
  template <class Out>
  void combinators(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void anyOf(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void oneOf(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void allOf(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void dependencies(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void condition(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void constAndEnum(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  // The const and enum group; most nodes have neither keyword and only score.
  template <class Out>
  void constAndEnumGroup(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
    if (!s.constText.has_value() && s.enumTexts.empty()) {
      addScore(out, 1);
    } else {
      constAndEnum(s, v, p, out);
    }
  }

  template <class Out>
  void numberChecks(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void stringChecks(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void arrayChecks(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  template <class Out>
  void containsCheck(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);
  // Object checks, const and enum, and the declared members, which share the
  // lookup of each member among the declared ones.
  template <class Out>
  void objectValue(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out);

  void anyOfFull(const SchemaNode& s, const json::Value& v, const FieldPath& p, Full& out);
  void oneOfFull(const SchemaNode& s, const json::Value& v, const FieldPath& p, Full& out);
  void containsFull(const SchemaNode& s, const json::Value& v, const FieldPath& p, Full& out);

  // Recording into either output. A probe only learns that the value
  // failed; no description values are built for it.
  template <class Out, class Fill>
  void record(Out& out, report::Kind kind, const FieldPath& p, Fill&& fill) {
    if constexpr (kIsFull<Out>) {
      if (scoreOnly_) {
        addClamped(out.count, 1);
        addClamped(out.score, -2);
        return;
      }
      report::Details details;
      fill(details);
      append(out, kind, p, details);
    } else {
      out.failed = true;
    }
  }
  template <class Out>
  void record(Out& out, report::Kind kind, const FieldPath& p) {
    record(out, kind, p, [](report::Details&) {});
  }
  template <class Out>
  static void addScore(Out& out, int64_t n) {
    if constexpr (kIsFull<Out>) addClamped(out.score, n);
  }
  void append(Full& out, report::Kind kind, const FieldPath& p, const report::Details& details);
  // Appends `from`'s entries to `into` and adds its score.
  void merge(Full& into, const Full& from);
  // Gives the entries of a sub-result that is not merged back for reuse, so
  // that failing alternatives tried in great numbers do not pile up.
  void drop(Full& from);
  // Keeps in `best` the higher-scoring of the two, the earlier among equals
  // (`first`: best holds nothing yet), and drops the other.
  void keepBetter(Full& best, Full& candidate, bool first);

  // The target of a reference for an array or object, answered from memo_
  // for probes, score-only walks and full walks of pairs known to pass.
  template <class Out>
  void visitReferenced(const SchemaNode& target, const json::Value& v, const FieldPath& p, Out& out);

  // Cycle detection: the referring nodes entered for the current value are
  // chain_[segmentStart_..]. enter() returns false (and aborts) when `s` is
  // already among them.
  bool enter(const SchemaNode& s, const FieldPath& p);
  void leave();
  void abortForCycle(const SchemaNode& s, const FieldPath& p);

  template <class Out>
  bool stopped(const Out& out) const {
    if constexpr (kIsFull<Out>) {
      return aborted_;
    } else {
      return aborted_ || out.failed;
    }
  }

  // Segments longer than this are also kept in longChain_, so that a long
  // chain of references costs a hash lookup per step, not a scan.
  static constexpr size_t kScanLimit = 32;
  struct ChainKeyHash {
    size_t operator()(const std::pair<const SchemaNode*, size_t>& k) const {
      return std::hash<const void*>{}(k.first) * 31 + k.second;
    }
  };
  std::vector<const SchemaNode*> chain_;
  size_t segmentStart_ = 0;
  std::unordered_set<std::pair<const SchemaNode*, size_t>, ChainKeyHash> longChain_;

  bool aborted_ = false;
  std::string failure_;

  // Every recorded violation, linked into the lists of the Full outputs;
  // entries of dropped sub-results are linked into a free list instead.
  struct Entry {
    report::ResultError error;
    size_t next;
  };
  std::vector<Entry> entries_;
  size_t freeEntries_ = Full::kNone;  // list of entries given back by drop()
  // Set while failing alternatives are walked again for their entries.
  bool direct_ = false;
  // Set while alternatives are walked for their scores alone.
  bool scoreOnly_ = false;

  // Answers already known for a (referenced node, array or object) pair. A
  // walk that stopped for a cycle stores nothing.
  struct MemoKeyHash {
    size_t operator()(const std::pair<const SchemaNode*, const json::Value*>& k) const {
      return std::hash<const void*>{}(k.first) * 31 + std::hash<const void*>{}(k.second);
    }
  };
  struct MemoEntry {
    int8_t probeFailed = -1;  // -1: not yet probed
    bool hasScore = false;
    size_t count = 0;
    int64_t score = 0;
  };
  std::unordered_map<std::pair<const SchemaNode*, const json::Value*>, MemoEntry, MemoKeyHash> memo_;
  // Whether a reference target can reach itself (see isRecursiveTarget).
  bool isRecursiveTarget(const SchemaNode& target);
  std::unordered_map<const SchemaNode*, bool> recursiveTargets_;
  // References followed and values stepped into so far, and whether every
  // reference target is remembered from now on (see visit()).
  static constexpr uint64_t kRememberAllSlack = uint64_t{1} << 20;
  static constexpr uint64_t kRememberAllRatio = 64;
  uint64_t references_ = 0;
  uint64_t childSteps_ = 0;
  bool rememberAll_ = false;
  // Above zero while member names are validated as temporary string values.
  int namesDepth_ = 0;

  // Reused buffers: the canonical text of the value under const and enum,
  // the keys of uniqueItems, and a stack of member slots for objects (see
  // objectValue).
  std::string canonical_;
  RepeatFinder repeats_;
  std::vector<int32_t> slots_;

  // What the walk derives once per schema node: for each "required" name,
  // its index among the declared members, or -1. Looked up through a small
  // direct-mapped cache in front of the map.
  struct NodePlan {
    std::vector<int32_t> requiredDeclared;
  };
  const NodePlan& planFor(const SchemaNode& s);
  std::unordered_map<const SchemaNode*, NodePlan> plans_;
  std::array<std::pair<const SchemaNode*, const NodePlan*>, 64> planCache_{};
};

}  // namespace vmfv::oracle
