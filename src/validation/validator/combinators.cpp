// The combining keywords: anyOf, oneOf, allOf and if. ("not" is whole in
// keywords.cpp; dependencies reads members, in objects.cpp.)
#include "validation/validator/internal/choices.h"

namespace vmfv::validator::internal {

// Probes the alternatives in order and leaves at the first that passes. Only when all fail are
// they walked again, to choose the one whose entries explain the failure.
template <class Out>
void Walker::anyOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if constexpr (!kIsProbe<Out>) {
    // A lone alternative leaves nothing to choose, so one walk gives both the verdict and the
    // entries.
    if (direct_ || s.anyOf.size() == 1) {
      return directChoice(
          s.anyOf.size(), false, report::Kind::kAnyOf, s, p, v,
          [&](size_t i, auto& sub) { visit(*s.anyOf[i], v, p, sub); }, out);
    }
  }
  // Passing values are the common case: probe the alternatives first.
  for (const SchemaNode* alternative : s.anyOf) {
    Probe sub;
    visit(*alternative, v, p, sub);
    if (stop_ || !sub.failed) return;
  }
  if constexpr (kIsProbe<Out>) {
    out.failed = true;
  } else {
    const uint32_t entry = record(out, report::Kind::kAnyOf, s, p, v);
    // Taken after the anyOf entry is recorded, so that entry is not counted among its own causes:
    // if the count is 3 here and 7 after merging, it has 4 causes.
    const uint32_t before = entryCount(out);
    FlagScope direct(direct_);
    mergeBestFailing(
        s.anyOf.size(), [&](size_t i, auto& sub) { visit(*s.anyOf[i], v, p, sub); }, out);
    setCauses(entry, entryCount(out) - before);
  }
}

template <class Out>
void Walker::oneOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if constexpr (!kIsProbe<Out>) {
    if (direct_ || s.oneOf.size() == 1) {
      return directChoice(
          s.oneOf.size(), true, report::Kind::kOneOf, s, p, v,
          [&](size_t i, auto& sub) { visit(*s.oneOf[i], v, p, sub); }, out);
    }
  }
  // Beyond two passing alternatives the outcome cannot change.
  int passed = 0;
  for (const SchemaNode* alternative : s.oneOf) {
    Probe sub;
    visit(*alternative, v, p, sub);
    if (stop_) return;
    if (!sub.failed && ++passed == 2) break;
  }
  if (passed == 1) return;
  if constexpr (kIsProbe<Out>) {
    out.failed = true;
  } else {
    const uint32_t entry = record(out, report::Kind::kOneOf, s, p, v);
    // When two alternatives pass there is no failure to explain, and the entry stands without
    // causes.
    if (passed == 0) {
      const uint32_t before = entryCount(out);
      FlagScope direct(direct_);
      mergeBestFailing(
          s.oneOf.size(), [&](size_t i, auto& sub) { visit(*s.oneOf[i], v, p, sub); }, out);
      setCauses(entry, entryCount(out) - before);
    }
  }
}

template <class Out>
void Walker::allOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  // Every sub-result is merged at once, so walking straight into `out`
  // gives the same list and the same score.
  if constexpr (kIsProbe<Out>) {
    for (const SchemaNode* alternative : s.allOf) {
      visit(*alternative, v, p, out);
      if (stopped(out)) return;
    }
  } else {
    // Every sub-schema is walked even after one fails, so the list holds the failures of all. The
    // allOf entry is recorded after them, and only if the count has grown; anyOf and oneOf record
    // theirs first.
    const size_t before = out.count;
    for (const SchemaNode* alternative : s.allOf) {
      visit(*alternative, v, p, out);
      if (stop_) return;
    }
    if (out.count != before) setCauses(record(out, report::Kind::kAllOf, s, p, v), out.count - before);
  }
}

// The if schema is only probed: its failure selects the else branch and adds nothing to `out`. A
// missing branch passes.
template <class Out>
void Walker::condition(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  Probe test;
  visit(*s.ifSchema, v, p, test);
  if (stop_) return;
  const SchemaNode* branch = test.failed ? s.elseSchema : s.thenSchema;
  if (branch == nullptr) return;
  const report::Kind kind = test.failed ? report::Kind::kElse : report::Kind::kThen;
  // The branch is walked into its own list because its entry must come before its causes, yet is
  // recorded only once the branch has failed. The 1 allows for that entry.
  Out sub = sublist(out, 1);
  visit(*branch, v, p, sub);
  if (isValid(sub)) return;
  const uint32_t entry = record(out, kind, s, p, v);
  setCauses(entry, entryCount(sub));
  merge(out, sub);
}

#define VMFV_COMBINATORS_INSTANTIATE(Out)                                                        \
  template void Walker::anyOf<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);      \
  template void Walker::oneOf<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);      \
  template void Walker::allOf<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);      \
  template void Walker::condition<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);
// Each line emits all four combinators for one result type.
VMFV_COMBINATORS_INSTANTIATE(Probe)
VMFV_COMBINATORS_INSTANTIATE(Tally)
VMFV_COMBINATORS_INSTANTIATE(Full)
#undef VMFV_COMBINATORS_INSTANTIATE

}  // namespace vmfv::validator::internal
