// The per-value procedure, the combining keywords, const and enum, and the
// detection of schema cycles. The checks by value kind are in by_kind.cpp.
#include "validator/oracle/walker.h"

#include <unordered_set>
#include <vector>

#include <utility>

namespace vmfv::oracle {
namespace {

std::string_view kindName(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::kNull: return "null";
    case json::Kind::kBoolean: return "boolean";
    case json::Kind::kString: return "string";
    case json::Kind::kArray: return "array";
    case json::Kind::kObject: return "object";
    case json::Kind::kNumber: return isWholeNumber(v.number()) ? "integer" : "number";
  }
  return "null";
}

inline bool fitsType(uint8_t mask, const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::kNull: return mask & compiler::kTypeNull;
    case json::Kind::kBoolean: return mask & compiler::kTypeBoolean;
    case json::Kind::kString: return mask & compiler::kTypeString;
    case json::Kind::kArray: return mask & compiler::kTypeArray;
    case json::Kind::kObject: return mask & compiler::kTypeObject;
    case json::Kind::kNumber:
      if (mask & compiler::kTypeNumber) return true;
      return (mask & compiler::kTypeInteger) && isWholeNumber(v.number());
  }
  return false;
}

// Whether any keyword of the combinator group is present; most nodes have
// none, and their group then only scores.
inline bool hasCombinators(const SchemaNode& s) {
  return !s.anyOf.empty() || !s.oneOf.empty() || !s.allOf.empty() || s.notSchema != nullptr ||
         !s.dependencies.empty() || s.ifSchema != nullptr;
}

// "(root)/properties-name/items": the names from the root down to the node,
// at most the last kMaxNames of them.
std::string nodeNameChain(const SchemaNode& s) {
  constexpr size_t kMaxNames = 16;
  std::vector<std::string_view> names;
  const SchemaNode* n = &s;
  for (; n != nullptr && names.size() < kMaxNames; n = n->parent) names.push_back(n->name);
  std::string text = n != nullptr ? ".../" : "";
  for (size_t i = names.size(); i-- > 0;) {
    text.append(names[i]);
    if (i != 0) text.push_back('/');
  }
  return text;
}

}  // namespace

report::ValidationResult Walker::validateRoot(const SchemaNode& root, const json::Value& document) {
  FieldPath rootPath;
  Full full;
  visitChild(root, document, rootPath, full);

  report::ValidationResult result;
  for (size_t i = full.head; i != Full::kNone; i = entries_[i].next) {
    result.add(std::move(entries_[i].error));
  }
  entries_.clear();
  freeEntries_ = Full::kNone;
  memo_.clear();
  return result;
}

void Walker::append(Full& out, report::Kind kind, const FieldPath& p, const report::Details& details) {
  size_t index = freeEntries_;
  if (index != Full::kNone) {
    freeEntries_ = entries_[index].next;
    entries_[index] = Entry{report::ResultError{kind, p.reported(), details}, Full::kNone};
  } else {
    index = entries_.size();
    entries_.push_back(Entry{report::ResultError{kind, p.reported(), details}, Full::kNone});
  }
  if (out.tail == Full::kNone) {
    out.head = index;
  } else {
    entries_[out.tail].next = index;
  }
  out.tail = index;
  ++out.count;
  addClamped(out.score, -2);
}

void Walker::merge(Full& into, const Full& from) {
  addClamped(into.score, from.score);
  if (from.count == 0) return;
  if (from.head == Full::kNone) {
    // A score-only result: counted, nothing to link.
    addClamped(into.count, from.count);
    return;
  }
  if (into.tail == Full::kNone) {
    into.head = from.head;
  } else {
    entries_[into.tail].next = from.head;
  }
  into.tail = from.tail;
  into.count += from.count;
}

void Walker::keepBetter(Full& best, Full& candidate, bool first) {
  if (first || candidate.score > best.score) {
    drop(best);
    best = candidate;
  } else {
    drop(candidate);
  }
}

void Walker::drop(Full& from) {
  if (from.tail != Full::kNone) {
    entries_[from.tail].next = freeEntries_;
    freeEntries_ = from.head;
  }
  from = Full{};
}


template <class Out>
void Walker::visitChild(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  ++childSteps_;
  size_t saved = segmentStart_;
  segmentStart_ = chain_.size();
  visit(s, v, p, out);
  segmentStart_ = saved;
}

template <class Out>
void Walker::visit(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  if (aborted_) return;
  if (s.hasVerdict) {
    if (!s.verdict) record(out, report::Kind::kFalse, p);
    return;
  }
  if (s.ref != nullptr) {
    // Only referring nodes go on the chain: every other link between the
    // nodes of one value (alternatives, conditions, dependencies) follows the
    // nesting of the schema text, which cannot loop, so any cycle passes
    // through a reference and is caught there within one round.
    if (!enter(s, p)) return;
    // A walk that has entered far more schema nodes than it has stepped into
    // values is meeting values along many paths (alternatives that reference
    // one definition twice, level after level); from then on every
    // reference target is remembered. Remembering never changes an answer,
    // so a late or needless switch costs time only.
    if (++references_ > kRememberAllSlack + kRememberAllRatio * childSteps_) rememberAll_ = true;
    const bool remember = namesDepth_ == 0 &&
                          (rememberAll_ || ((v.isArray() || v.isObject()) && isRecursiveTarget(*s.ref)));
    if (remember) {
      visitReferenced(*s.ref, v, p, out);
    } else {
      visit(*s.ref, v, p, out);
    }
    leave();
    return;
  }
  if (s.hasType && !fitsType(s.typeMask, v)) {
    record(out, report::Kind::kType, p, [&](report::Details& d) {
      d.add("expected", std::string_view(s.typeListText));
      d.add("given", kindName(v));
    });
    return;
  }

  if (hasCombinators(s)) {
    combinators(s, v, p, out);
    if (stopped(out)) return;
  } else {
    addScore(out, 1);
  }
  switch (v.kind()) {
    case json::Kind::kNull:
    case json::Kind::kBoolean:
      constAndEnumGroup(s, v, p, out);
      break;
    case json::Kind::kNumber:
      numberChecks(s, v, p, out);
      if (stopped(out)) return;
      constAndEnumGroup(s, v, p, out);
      break;
    case json::Kind::kString:
      constAndEnumGroup(s, v, p, out);
      if (stopped(out)) return;
      stringChecks(s, v, p, out);
      break;
    case json::Kind::kArray:
      arrayChecks(s, v, p, out);
      if (stopped(out)) return;
      constAndEnumGroup(s, v, p, out);
      break;
    case json::Kind::kObject:
      objectValue(s, v, p, out);
      break;
  }
  addScore(out, 1);
}

namespace {

// Calls f on every node that `s` holds directly.
template <class F>
void forEachChild(const SchemaNode& s, F&& f) {
  auto one = [&](const SchemaNode* n) {
    if (n != nullptr) f(*n);
  };
  one(s.ref);
  for (const SchemaNode* n : s.anyOf) one(n);
  for (const SchemaNode* n : s.oneOf) one(n);
  for (const SchemaNode* n : s.allOf) one(n);
  one(s.notSchema);
  one(s.ifSchema);
  one(s.thenSchema);
  one(s.elseSchema);
  for (const compiler::Dependency& d : s.dependencies) one(d.schema);
  one(s.items);
  for (const SchemaNode* n : s.itemsList) one(n);
  one(s.additionalItems.node);
  one(s.contains);
  for (const compiler::DeclaredProperty& d : s.properties) one(d.node);
  for (const compiler::PatternProperty& pp : s.patternProperties) one(pp.node);
  one(s.additionalProperties.node);
  one(s.propertyNames);
}

}  // namespace

// Only a schema that can lead back to itself can meet one value along
// unboundedly many paths (its work otherwise is bounded by the schema's own
// size), so only the targets of such references are remembered: the
// remembering costs a map lookup per container, which a large feed under a
// non-recursive schema should not pay.
bool Walker::isRecursiveTarget(const SchemaNode& target) {
  auto [it, inserted] = recursiveTargets_.try_emplace(&target, false);
  if (!inserted) return it->second;
  std::vector<const SchemaNode*> stack;
  std::unordered_set<const SchemaNode*> seen;
  forEachChild(target, [&](const SchemaNode& n) { stack.push_back(&n); });
  bool found = false;
  while (!stack.empty() && !found) {
    const SchemaNode* n = stack.back();
    stack.pop_back();
    if (n == &target) {
      found = true;
      break;
    }
    if (!seen.insert(n).second) continue;
    forEachChild(*n, [&](const SchemaNode& c) { stack.push_back(&c); });
  }
  recursiveTargets_[&target] = found;
  return found;
}

// Values of the document live for the whole walk, so their address names
// them; a member name checked by propertyNames is a temporary string value
// and is never remembered (namesDepth_). Whether the pair is met again in a
// probe, a score-only walk or a full walk, its verdict and score are the
// same; only full walks of failing pairs must be repeated for their entries.
template <class Out>
void Walker::visitReferenced(const SchemaNode& target, const json::Value& v, const FieldPath& p,
                             Out& out) {
  if constexpr (kIsFull<Out>) {
    // A full walk needs the entries, which are not kept; a pair known to
    // pass has none, so only its score is added.
    MemoEntry& known = memo_[{&target, &v}];
    if (known.hasScore && (scoreOnly_ || known.count == 0)) {
      addClamped(out.count, known.count);
      addClamped(out.score, known.score);
      return;
    }
    Full sub;
    visit(target, v, p, sub);
    if (aborted_) return;
    // The map may have grown during the walk: look the entry up again.
    MemoEntry& entry = memo_[{&target, &v}];
    entry.hasScore = true;
    entry.count = sub.count;
    entry.score = sub.score;
    merge(out, sub);
  } else {
    const auto found = memo_.find({&target, &v});
    if (found != memo_.end() && found->second.probeFailed >= 0) {
      if (found->second.probeFailed != 0) out.failed = true;
      return;
    }
    Probe sub;
    visit(target, v, p, sub);
    if (aborted_) return;
    memo_[{&target, &v}].probeFailed = sub.failed ? 1 : 0;
    if (sub.failed) out.failed = true;
  }
}

template <class Out>
void Walker::combinators(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  if (!s.anyOf.empty()) {
    anyOf(s, v, p, out);
    if (stopped(out)) return;
  }
  if (!s.oneOf.empty()) {
    oneOf(s, v, p, out);
    if (stopped(out)) return;
  }
  if (!s.allOf.empty()) {
    allOf(s, v, p, out);
    if (stopped(out)) return;
  }
  if (s.notSchema != nullptr) {
    Probe inner;
    visit(*s.notSchema, v, p, inner);
    if (aborted_) return;
    if (!inner.failed) record(out, report::Kind::kNot, p);
    if (stopped(out)) return;
  }
  if (!s.dependencies.empty() && v.isObject()) {
    dependencies(s, v, p, out);
    if (stopped(out)) return;
  }
  if (s.ifSchema != nullptr && (s.thenSchema != nullptr || s.elseSchema != nullptr)) {
    condition(s, v, p, out);
    if (stopped(out)) return;
  }
  addScore(out, 1);
}

template <class Out>
void Walker::anyOf(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  if constexpr (kIsFull<Out>) {
    if (direct_ || s.anyOf.size() == 1) return anyOfFull(s, v, p, out);
  }
  for (const SchemaNode* alternative : s.anyOf) {
    Probe sub;
    visit(*alternative, v, p, sub);
    if (aborted_ || !sub.failed) return;
  }
  if constexpr (kIsFull<Out>) {
    DirectScope direct(direct_);
    anyOfFull(s, v, p, out);
  } else {
    out.failed = true;
  }
}

// Stops at the first passing alternative; when none passes, records the
// entry and merges the failing one with the highest match score, the
// earliest among equals.
void Walker::anyOfFull(const SchemaNode& s, const json::Value& v, const FieldPath& p, Full& out) {
  if (!scoreOnly_ && s.anyOf.size() > 1) {
    // Scores first, then the entries of the winner alone.
    size_t bestIndex = 0;
    int64_t bestScore = 0;
    {
      ScoreOnlyScope scores(scoreOnly_);
      for (size_t i = 0; i < s.anyOf.size(); ++i) {
        Full sub;
        visit(*s.anyOf[i], v, p, sub);
        if (aborted_ || sub.valid()) return;
        if (i == 0 || sub.score > bestScore) {
          bestIndex = i;
          bestScore = sub.score;
        }
      }
    }
    Full best;
    visit(*s.anyOf[bestIndex], v, p, best);
    if (aborted_) return;
    record(out, report::Kind::kAnyOf, p);
    merge(out, best);
    return;
  }
  Full best;
  for (size_t i = 0; i < s.anyOf.size(); ++i) {
    Full sub;
    visit(*s.anyOf[i], v, p, sub);
    if (aborted_) return;
    if (sub.valid()) return drop(best);
    keepBetter(best, sub, i == 0);
  }
  record(out, report::Kind::kAnyOf, p);
  merge(out, best);
}

template <class Out>
void Walker::oneOf(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  if constexpr (kIsFull<Out>) {
    if (direct_ || s.oneOf.size() == 1) return oneOfFull(s, v, p, out);
  }
  // Beyond two passing alternatives the outcome cannot change.
  int passed = 0;
  for (const SchemaNode* alternative : s.oneOf) {
    Probe sub;
    visit(*alternative, v, p, sub);
    if (aborted_) return;
    if (!sub.failed && ++passed == 2) break;
  }
  if (passed == 1) return;
  if constexpr (kIsFull<Out>) {
    if (passed == 0) {
      DirectScope direct(direct_);
      oneOfFull(s, v, p, out);
    } else {
      record(out, report::Kind::kOneOf, p);
    }
  } else {
    out.failed = true;
  }
}

// Counts the passing alternatives (up to two) and, while none has passed,
// keeps the best failing one, to merge when none passes at all.
void Walker::oneOfFull(const SchemaNode& s, const json::Value& v, const FieldPath& p, Full& out) {
  if (!scoreOnly_ && s.oneOf.size() > 1) {
    // Scores first, then the entries of the winner alone when none passed.
    int passed = 0;
    size_t bestIndex = 0;
    int64_t bestScore = 0;
    {
      ScoreOnlyScope scores(scoreOnly_);
      for (size_t i = 0; i < s.oneOf.size(); ++i) {
        Full sub;
        visit(*s.oneOf[i], v, p, sub);
        if (aborted_) return;
        if (sub.valid()) {
          if (++passed == 2) break;
        } else if (passed == 0 && (i == 0 || sub.score > bestScore)) {
          bestIndex = i;
          bestScore = sub.score;
        }
      }
    }
    if (passed == 1) return;
    if (passed == 2) return record(out, report::Kind::kOneOf, p);
    Full best;
    visit(*s.oneOf[bestIndex], v, p, best);
    if (aborted_) return;
    record(out, report::Kind::kOneOf, p);
    merge(out, best);
    return;
  }
  int passed = 0;
  Full best;
  for (size_t i = 0; i < s.oneOf.size(); ++i) {
    Full sub;
    visit(*s.oneOf[i], v, p, sub);
    if (aborted_) return;
    if (sub.valid()) {
      if (++passed == 2) break;
    } else if (passed == 0) {
      keepBetter(best, sub, i == 0);
    } else {
      drop(sub);
    }
  }
  if (passed != 0) drop(best);
  if (passed == 1) return;
  record(out, report::Kind::kOneOf, p);
  if (passed == 0) merge(out, best);
}

template <class Out>
void Walker::allOf(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  // Every sub-result is merged at once, so walking straight into `out` gives
  // the same list and the same score.
  if constexpr (kIsFull<Out>) {
    const size_t before = out.count;
    for (const SchemaNode* alternative : s.allOf) {
      visit(*alternative, v, p, out);
      if (aborted_) return;
    }
    if (out.count != before) record(out, report::Kind::kAllOf, p);
  } else {
    for (const SchemaNode* alternative : s.allOf) {
      visit(*alternative, v, p, out);
      if (stopped(out)) return;
    }
  }
}

template <class Out>
void Walker::dependencies(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                          Out& out) {
  for (const json::Member& member : v.members()) {
    for (const compiler::Dependency& dependency : s.dependencies) {
      if (dependency.member != member.name) continue;
      if (dependency.schema != nullptr) {
        visit(*dependency.schema, v, p, out);
      } else {
        for (std::string_view name : dependency.names) {
          if (v.find(name) != nullptr) continue;
          record(out, report::Kind::kDependencies, p,
                 [&](report::Details& d) { d.add("dependency", name); });
          if (stopped(out)) return;
        }
      }
      if (stopped(out)) return;
      break;
    }
  }
}

template <class Out>
void Walker::condition(const SchemaNode& s, const json::Value& v, const FieldPath& p, Out& out) {
  Probe test;
  visit(*s.ifSchema, v, p, test);
  if (aborted_) return;
  const SchemaNode* branch = test.failed ? s.elseSchema : s.thenSchema;
  if (branch == nullptr) return;
  const report::Kind kind =
      test.failed ? report::Kind::kElse : report::Kind::kThen;
  if constexpr (kIsFull<Out>) {
    Full sub;
    visit(*branch, v, p, sub);
    if (aborted_ || sub.valid()) return;
    record(out, kind, p);
    merge(out, sub);
  } else {
    Probe sub;
    visit(*branch, v, p, sub);
    if (sub.failed) out.failed = true;
  }
}

template <class Out>
void Walker::constAndEnum(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                          Out& out) {
  if (s.constText.has_value() || !s.enumTexts.empty()) {
    // The value's canonical text, once for both keywords. A value without
    // one (a number beyond the double range) equals no stored text.
    const bool hasText = writeCanonicalText(v, canonical_);
    if (s.constText.has_value() && (!hasText || canonical_ != *s.constText)) {
      record(out, report::Kind::kConst, p,
             [&](report::Details& d) { d.add("allowed", std::string_view(*s.constText)); });
      if (stopped(out)) return;
    }
    if (!s.enumTexts.empty()) {
      bool found = false;
      if (hasText) {
        if (!s.enumSet.empty()) {
          found = s.enumSet.contains(std::string_view(canonical_));
        } else {
          for (const std::string& text : s.enumTexts) {
            if (text == canonical_) {
              found = true;
              break;
            }
          }
        }
      }
      if (!found) {
        record(out, report::Kind::kEnum, p, [&](report::Details& d) {
          d.add("allowed", report::JoinedTexts{std::span<const std::string>(s.enumTexts)});
        });
        if (stopped(out)) return;
      }
    }
  }
  addScore(out, 1);
}

bool Walker::enter(const SchemaNode& s, const FieldPath& p) {
  const size_t length = chain_.size() - segmentStart_;
  if (length <= kScanLimit) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) {
      if (chain_[i] == &s) {
        abortForCycle(s, p);
        return false;
      }
    }
  } else if (longChain_.contains({&s, segmentStart_})) {
    abortForCycle(s, p);
    return false;
  }
  chain_.push_back(&s);
  // Invariant: a segment longer than kScanLimit has all its nodes in the set.
  if (length + 1 == kScanLimit + 1) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) {
      longChain_.insert({chain_[i], segmentStart_});
    }
  } else if (length + 1 > kScanLimit + 1) {
    longChain_.insert({&s, segmentStart_});
  }
  return true;
}

void Walker::leave() {
  const size_t length = chain_.size() - segmentStart_;
  if (length == kScanLimit + 1) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) {
      longChain_.erase({chain_[i], segmentStart_});
    }
  } else if (length > kScanLimit + 1) {
    longChain_.erase({chain_.back(), segmentStart_});
  }
  chain_.pop_back();
}

void Walker::abortForCycle(const SchemaNode& s, const FieldPath& p) {
  aborted_ = true;
  failure_ = "schema cycle: the schema at " + nodeNameChain(s) +
             " leads back to itself without consuming the value at " + p.text();
}

#define VMFV_WALKER_INSTANTIATE(Out)                                                          \
  template void Walker::visit<Out>(const SchemaNode&, const json::Value&, const FieldPath&,   \
                                   Out&);                                                      \
  template void Walker::visitChild<Out>(const SchemaNode&, const json::Value&,                \
                                        const FieldPath&, Out&);                               \
  template void Walker::constAndEnum<Out>(const SchemaNode&, const json::Value&,              \
                                          const FieldPath&, Out&);
VMFV_WALKER_INSTANTIATE(Full)
VMFV_WALKER_INSTANTIATE(Probe)
#undef VMFV_WALKER_INSTANTIATE

}  // namespace vmfv::oracle
