// The checks that belong to one kind of value: numbers, strings, arrays and
// objects (with their declared members).
#include <cstring>

#include "validation/formats/format_check.h"
#include "validation/json/decimal.h"
#include "validator/oracle/walker.h"

namespace vmfv::oracle {
namespace {

// Bounds and indices are unsigned in the checks, but go into the report details as signed 64-bit
// numbers.
int64_t asDetail(uint64_t n) { return static_cast<int64_t>(n); }

// Member names differ mostly in length or first byte; test those before
// calling memcmp.
inline bool sameName(std::string_view a, std::string_view b) {
  // The size test comes first, so a[0] and b[0] are read only when both names have at least one
  // byte.
  return a.size() == b.size() &&
         (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// Index of the declared member `name` in s.properties, or -1. `guess` is
// tried first: documents tend to list their members in the order the schema
// declares them. Otherwise a short list is scanned (cheaper than hashing the
// name) and a long one goes through the index.
int32_t declaredIndex(const SchemaNode& s, std::string_view name, size_t guess) {
  const size_t declared = s.properties.size();
  // The range test also lets a caller without a guess pass SIZE_MAX.
  if (guess < declared && sameName(s.properties[guess].name, name)) {
    return static_cast<int32_t>(guess);
  }
  if (declared <= 8) {
    for (size_t i = 0; i < declared; ++i) {
      if (sameName(s.properties[i].name, name)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  return s.findProperty(name);
}

}  // namespace

// Looks in two places: planCache_, a small table indexed by the node's address, then plans_, which
// holds every plan made. Table slots point into plans_, so its entries must keep their addresses
// while the walker lives.
const Walker::NodePlan& Walker::planFor(const SchemaNode& s) {
  auto& cached = planCache_[(reinterpret_cast<uintptr_t>(&s) >> 4) % planCache_.size()];
  // Two nodes may share a slot, so the stored key is compared. On a mismatch the lookup goes to
  // plans_ and takes over the slot; the displaced plan stays in plans_.
  if (cached.first == &s) return *cached.second;
  auto [it, inserted] = plans_.try_emplace(&s);
  NodePlan& plan = it->second;
  if (inserted) {
    plan.requiredDeclared.reserve(s.required.size());
    for (std::string_view name : s.required) {
      // The result runs parallel to s.required, with -1 for a name that is not declared:
      // properties a, b and required b, x give 1, -1. SIZE_MAX skips the guess.
      plan.requiredDeclared.push_back(declaredIndex(s, name, SIZE_MAX));
    }
  }
  cached = {&s, &plan};
  return plan;
}

template <class Out>
void Walker::numberChecks(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                          Out& out) {
  // The number is parsed once, and only when a bound needs it. No check returns early, so 7 under
  // multipleOf 2 and maximum 5 is recorded for both, multipleOf first.
  if (s.multipleOf || s.maximum || s.exclusiveMaximum || s.minimum || s.exclusiveMinimum) {
    const json::Decimal x = json::Decimal::parse(v.number());
    if (s.multipleOf && !x.isMultipleOf(*s.multipleOf)) {
      record(out, report::Kind::kMultipleOf, p,
             [&](report::Details& d) { d.add("multiple", &*s.multipleOf); });
    }
    if (s.maximum && x.compare(*s.maximum) > 0) {
      record(out, report::Kind::kMaximum, p,
             [&](report::Details& d) { d.add("max", &*s.maximum); });
    }
    // Equality decides between the two kinds of bound: 5 passes maximum 5 (compare gives 0, not
    // above it) but fails exclusiveMaximum 5. The lower bounds mirror this.
    if (s.exclusiveMaximum && x.compare(*s.exclusiveMaximum) >= 0) {
      record(out, report::Kind::kExclusiveMaximum, p,
             [&](report::Details& d) { d.add("max", &*s.exclusiveMaximum); });
    }
    if (s.minimum && x.compare(*s.minimum) < 0) {
      record(out, report::Kind::kMinimum, p,
             [&](report::Details& d) { d.add("min", &*s.minimum); });
    }
    if (s.exclusiveMinimum && x.compare(*s.exclusiveMinimum) <= 0) {
      record(out, report::Kind::kExclusiveMinimum, p,
             [&](report::Details& d) { d.add("min", &*s.exclusiveMinimum); });
    }
  }
  if (s.format.has_value() && !formats::checkFormat(*s.format, v)) {
    record(out, report::Kind::kFormat, p, [&](report::Details& d) { d.add("format", s.formatName); });
  }
  // The point is added even when a check above failed. containsFull compares such scores to choose
  // among elements that all fail.
  addScore(out, 1);
}

template <class Out>
void Walker::stringChecks(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                          Out& out) {
  const std::string_view text = v.string();
  if (s.minLength || s.maxLength) {
    // A code point takes one to four bytes (a stray byte counts as one), so
    // the byte length alone often settles both bounds without counting.
    uint64_t count = text.size();
    bool counted = false;
    // Counts on first use and keeps the result, so a string is scanned at most once for both
    // bounds.
    auto codePoints = [&] {
      if (!counted) {
        count = countCodePoints(text);
        counted = true;
      }
      return count;
    };
    // With minLength 3, 2 bytes fail at once, 12 bytes pass at once (12 / 4 is 3), and 5 bytes
    // have to be counted.
    if (s.minLength && (text.size() < *s.minLength ||
                        (text.size() / 4 < *s.minLength && codePoints() < *s.minLength))) {
      record(out, report::Kind::kMinLength, p,
             [&](report::Details& d) { d.add("min", asDetail(*s.minLength)); });
    }
    // A text with no more bytes than maxLength cannot have more code points. Under maxLength 4,
    // three two-byte letters make 6 bytes, are counted as 3 and pass.
    if (s.maxLength && text.size() > *s.maxLength && codePoints() > *s.maxLength) {
      record(out, report::Kind::kMaxLength, p,
             [&](report::Details& d) { d.add("max", asDetail(*s.maxLength)); });
    }
  }
  if (s.pattern != nullptr && !s.pattern->search(text)) {
    record(out, report::Kind::kPattern, p, [&](report::Details& d) {
      d.add("pattern", report::PatternText{s.pattern->source()});
    });
  }
  if (s.format.has_value() && !formats::checkString(*s.format, text)) {
    record(out, report::Kind::kFormat, p, [&](report::Details& d) { d.add("format", s.formatName); });
  }
  addScore(out, 1);
}

template <class Out>
void Walker::arrayChecks(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                         Out& out) {
  const std::span<const json::Value> elements = v.elements();
  const size_t n = elements.size();

  if (!s.itemsIsList) {
    if (s.items != nullptr) {
      for (size_t i = 0; i < n; ++i) {
        FieldPath element(p, uint64_t{i});
        visitChild(*s.items, elements[i], element, out);
        // Each visit may end the walk, so the loops test this after every child. Leaving here also
        // skips the array's own point at the end.
        if (stopped(out)) return;
      }
    }
  } else if (!s.itemsList.empty()) {
    const size_t k = s.itemsList.size();
    // Elements and schemas pair up by position. An array shorter than the list is no failure here;
    // only minItems limits that.
    for (size_t i = 0; i < k && i < n; ++i) {
      FieldPath element(p, uint64_t{i});
      visitChild(*s.itemsList[i], elements[i], element, out);
      if (stopped(out)) return;
    }
    if (k < n) {
      if (s.additionalItems.kind == compiler::Additional::Kind::kFalse) {
        // One entry at the array's own path covers all surplus elements: a list of 2 schemas and
        // an array of 5 elements record it once, not three times.
        record(out, report::Kind::kAdditionalItems, p);
        if (stopped(out)) return;
      } else if (s.additionalItems.kind == compiler::Additional::Kind::kSchema) {
        for (size_t i = k; i < n; ++i) {
          FieldPath element(p, uint64_t{i});
          visitChild(*s.additionalItems.node, elements[i], element, out);
          if (stopped(out)) return;
        }
      }
    }
  }

  if (s.minItems && n < *s.minItems) {
    record(out, report::Kind::kMinItems, p,
           [&](report::Details& d) { d.add("min", asDetail(*s.minItems)); });
  }
  if (s.maxItems && n > *s.maxItems) {
    record(out, report::Kind::kMaxItems, p,
           [&](report::Details& d) { d.add("max", asDetail(*s.maxItems)); });
  }
  if (stopped(out)) return;
  if (s.uniqueItems) {
    // The callback has no way to end the search, so after a stop this flag turns its remaining
    // calls into no-ops.
    bool stop = false;
    repeats_.find(elements, [&](uint64_t i, uint64_t j) {
      if (stop) return;
      record(out, report::Kind::kUniqueItems, p, [&](report::Details& d) {
        d.add("type", std::string_view("array"));
        d.add("i", asDetail(i));
        d.add("j", asDetail(j));
      });
      stop = stopped(out);
    });
    if (stop) return;
  }
  if (s.contains != nullptr) {
    containsCheck(s, v, p, out);
    if (stopped(out)) return;
  }
  addScore(out, 1);
}

// Asks first with cheap probes whether any element passes, and builds a full result only when none
// does. Once direct_ is set, an enclosing contains has already probed and failed, so a nested one
// goes straight to containsFull instead of probing again.
template <class Out>
void Walker::containsCheck(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                           Out& out) {
  if constexpr (kIsFull<Out>) {
    if (direct_) return containsFull(s, v, p, out);
  }
  const std::span<const json::Value> elements = v.elements();
  for (size_t i = 0; i < elements.size(); ++i) {
    FieldPath element(p, uint64_t{i});
    // Each element gets its own Probe, so one that fails does not mark the array as failed while a
    // later one may still pass.
    Probe sub;
    visitChild(*s.contains, elements[i], element, sub);
    if (aborted_ || !sub.failed) return;
  }
  if constexpr (kIsFull<Out>) {
    // Holds for the call below, including every contains reached inside it.
    DirectScope direct(direct_);
    containsFull(s, v, p, out);
  } else {
    out.failed = true;
  }
}

// Stops at the first passing element; when none passes (an empty array
// included), records the entry and merges the best failing element.
void Walker::containsFull(const SchemaNode& s, const json::Value& v, const FieldPath& p, Full& out) {
  const std::span<const json::Value> elements = v.elements();
  // During a score pass, nested contains checks take the single pass below. Otherwise each nesting
  // level would visit its elements in two passes again and the work would multiply with depth.
  if (!scoreOnly_ && elements.size() > 1) {
    // Scores first, then the entries of the winning element alone.
    size_t bestIndex = 0;
    int64_t bestScore = 0;
    {
      // The braces end the score-only mode before the winner is visited again; without them that
      // visit would collect no entries.
      ScoreOnlyScope scores(scoreOnly_);
      for (size_t i = 0; i < elements.size(); ++i) {
        FieldPath element(p, uint64_t{i});
        Full sub;
        visitChild(*s.contains, elements[i], element, sub);
        if (aborted_ || sub.valid()) return;
        // A strict comparison keeps the earliest of equal scores: 2, 5, 5 chooses index 1. The
        // first element is taken whatever its score.
        if (i == 0 || sub.score > bestScore) {
          bestIndex = i;
          bestScore = sub.score;
        }
      }
    }
    FieldPath element(p, uint64_t{bestIndex});
    Full best;
    visitChild(*s.contains, elements[bestIndex], element, best);
    if (aborted_) return;
    // The contains entry is recorded before the winner's entries are merged, so the general
    // failure precedes its details.
    record(out, report::Kind::kContains, p);
    merge(out, best);
    return;
  }
  // Used for score-only passes and for arrays of at most one element. It must choose the same
  // winner as the two-pass branch, or scores would not match the entries they stand for.
  Full best;
  for (size_t i = 0; i < elements.size(); ++i) {
    FieldPath element(p, uint64_t{i});
    Full sub;
    visitChild(*s.contains, elements[i], element, sub);
    if (aborted_) return;
    // One passing element satisfies contains, so what earlier failing elements left in best is
    // dropped and nothing reaches out.
    if (sub.valid()) return drop(best);
    keepBetter(best, sub, i == 0);
  }
  record(out, report::Kind::kContains, p);
  merge(out, best);
}

template <class Out>
void Walker::objectValue(const SchemaNode& s, const json::Value& v, const FieldPath& p,
                         Out& out) {
  const std::span<const json::Member> members = v.members();
  const size_t m = members.size();
  const size_t declared = s.properties.size();

  // Which member is which declared member, found once for the member loop
  // and the declared member checks. The slots live on a stack shared by all
  // levels (indices, not pointers: nested objects may grow it):
  //   slots_[base + d]            member index of declared member d, or -1
  //   slots_[base + declared + k] declared index of member k, or -1
  const size_t base = slots_.size();
  // Shrinks the stack on every return path. Nested objects put their slots above this range and
  // remove them first, so this object's indices stay valid across visits.
  struct Release {
    std::vector<int32_t>& slots;
    size_t base;
    ~Release() { slots.resize(base); }
  } release{slots_, base};
  const bool haveSlots = declared != 0 && m != 0;
  if (haveSlots) {
    // Everything starts as -1, meaning absent or undeclared. Properties a, b and members b, x end
    // as -1, 0 for the declared half and 1, -1 for the member half.
    slots_.resize(base + declared + m, -1);
    size_t guess = 0;
    for (size_t k = 0; k < m; ++k) {
      int32_t d = declaredIndex(s, members[k].name, guess);
      slots_[base + declared + k] = d;
      if (d >= 0) {
        slots_[base + static_cast<size_t>(d)] = static_cast<int32_t>(k);
        // The next guess is the property after the last match. An undeclared member leaves the
        // guess alone, so it does not upset the order for those that follow.
        guess = static_cast<size_t>(d) + 1;
      }
    }
  }

  // Object checks.
  if (s.minProperties && m < *s.minProperties) {
    record(out, report::Kind::kMinProperties, p,
           [&](report::Details& d) { d.add("min", asDetail(*s.minProperties)); });
  }
  if (s.maxProperties && m > *s.maxProperties) {
    record(out, report::Kind::kMaxProperties, p,
           [&](report::Details& d) { d.add("max", asDetail(*s.maxProperties)); });
  }
  if (stopped(out)) return;
  // A required name that is also declared is answered by its slot.
  const NodePlan* plan = haveSlots && !s.required.empty() ? &planFor(s) : nullptr;
  for (size_t i = 0; i < s.required.size(); ++i) {
    const std::string_view name = s.required[i];
    // Without a plan, or for a required name that is not declared, the index is -1 and the name is
    // looked up in the object itself.
    const int32_t index = plan != nullptr ? plan->requiredDeclared[i] : -1;
    const bool present =
        index >= 0 ? slots_[base + static_cast<size_t>(index)] >= 0 : v.find(name) != nullptr;
    if (present) {
      // Each required name that is present earns a point, so among failing candidates an object
      // with more of them scores higher.
      addScore(out, 1);
    } else {
      record(out, report::Kind::kRequired, p, [&](report::Details& d) { d.add("property", name); });
      if (stopped(out)) return;
    }
  }

  using AdditionalKind = compiler::Additional::Kind;
  const AdditionalKind additional = s.additionalProperties.kind;
  // The member loop is skipped when there are no patterns and additional members are neither
  // forbidden nor given a schema, since it would then have nothing to check.
  if (!s.patternProperties.empty() || additional == AdditionalKind::kFalse ||
      additional == AdditionalKind::kSchema) {
    for (size_t k = 0; k < m; ++k) {
      const json::Member& member = members[k];
      FieldPath memberPath(p, member.name);
      bool matched = false;
      // All patterns are tried, not just the first that matches, and the member must satisfy the
      // schema of each match. A declared member is checked here too, and again by its own schema
      // further down.
      for (const compiler::PatternProperty& pattern : s.patternProperties) {
        if (!pattern.regex->search(member.name)) continue;
        matched = true;
        visitChild(*pattern.node, member.value, memberPath, out);
        if (stopped(out)) return;
      }
      if (matched) {
        addScore(out, 1);
        continue;
      }
      // Declared members are not additional. Their own schemas are applied in the last loop.
      if (haveSlots && slots_[base + declared + k] >= 0) continue;
      if (additional == AdditionalKind::kFalse) {
        // Unlike additionalItems, this records one entry for each surplus member, at the object's
        // path with the member's name as a detail.
        record(out, report::Kind::kAdditionalProperties, p,
               [&](report::Details& d) { d.add("property", member.name); });
        if (stopped(out)) return;
      } else if (additional == AdditionalKind::kSchema) {
        visitChild(*s.additionalProperties.node, member.value, memberPath, out);
        if (stopped(out)) return;
      }
    }
  }

  if (s.propertyNames != nullptr) {
    for (const json::Member& member : members) {
      // The name is validated as a string value of its own, at the object's path.
      const json::Value name = json::Value::makeString(member.name);
      if constexpr (kIsFull<Out>) {
        // A separate result lets the propertyNames entry, which says which name failed, go in
        // ahead of the entries found for that name.
        Full sub;
        ++namesDepth_;
        visitChild(*s.propertyNames, name, p, sub);
        // The depth is lowered before any return, so an aborted visit leaves it balanced.
        --namesDepth_;
        if (aborted_) return;
        if (!sub.valid()) {
          record(out, report::Kind::kPropertyNames, p,
                 [&](report::Details& d) { d.add("property", member.name); });
          merge(out, sub);
        }
      } else {
        ++namesDepth_;
        // A probe needs only the failure flag, so the visit writes straight into out and the loop
        // stops at the first bad name.
        visitChild(*s.propertyNames, name, p, out);
        --namesDepth_;
        if (stopped(out)) return;
      }
    }
  }
  addScore(out, 1);

  constAndEnumGroup(s, v, p, out);
  if (stopped(out)) return;

  // Declared member checks, in the order the schema declares them.
  if (haveSlots) {
    // Goes by declared index, not document order: with properties a, b and a document listing b,
    // a, member a is visited first. Absent members have slot -1 and are skipped, since only
    // required asks for presence.
    for (size_t d = 0; d < declared; ++d) {
      const int32_t k = slots_[base + d];
      if (k < 0) continue;
      const json::Member& member = members[static_cast<size_t>(k)];
      FieldPath memberPath(p, member.name);
      visitChild(*s.properties[d].node, member.value, memberPath, out);
      if (stopped(out)) return;
    }
  }
}

// The template bodies live in this file, so callers elsewhere link against these instantiations. A
// further result type needs its own line below. containsCheck is not listed because arrayChecks
// instantiates it here.
#define VMFV_BY_KIND_INSTANTIATE(Out)                                                         \
  template void Walker::numberChecks<Out>(const SchemaNode&, const json::Value&,              \
                                          const FieldPath&, Out&);                             \
  template void Walker::stringChecks<Out>(const SchemaNode&, const json::Value&,              \
                                          const FieldPath&, Out&);                             \
  template void Walker::arrayChecks<Out>(const SchemaNode&, const json::Value&,               \
                                         const FieldPath&, Out&);                              \
  template void Walker::objectValue<Out>(const SchemaNode&, const json::Value&,               \
                                         const FieldPath&, Out&);
VMFV_BY_KIND_INSTANTIATE(Full)
VMFV_BY_KIND_INSTANTIATE(Probe)
#undef VMFV_BY_KIND_INSTANTIATE

}  // namespace vmfv::oracle
