// The checks that belong to one kind of value: numbers, strings, arrays and
// objects (with their declared members and dependencies), read in the text.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "syntax/scanner.h"
#include "validation/formats/format_check.h"
#include "validation/json/decimal.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

using document::ValueKind;

namespace {

int64_t asDetail(uint64_t n) { return static_cast<int64_t>(n); }

// Member names differ mostly in length or first byte; test those before
// calling memcmp.
inline bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// Index of the declared member `name` in s.properties, or -1. Documents tend
// to list their members in the order the schema declares them, skipping
// some: the few declared after the last one found are tried first.
// Otherwise a short list is scanned (cheaper than hashing the name) and a
// long one goes through the index.
int32_t declaredIndex(const compiler::SchemaNode& s, std::string_view name, size_t guess) {
  const size_t declared = s.properties.size();
  for (size_t i = guess, last = std::min(declared, guess + 4); i < last; ++i) {
    if (sameName(s.properties[i].name, name)) return static_cast<int32_t>(i);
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

template <>
Walker::ObjectStacks<Probe>& Walker::stacks<Probe>() {
  return probeStacks_;
}
template <>
Walker::ObjectStacks<Tally>& Walker::stacks<Tally>() {
  return tallyStacks_;
}
template <>
Walker::ObjectStacks<Full>& Walker::stacks<Full>() {
  return fullStacks_;
}

template <class Out>
void Walker::numberChecks(const SchemaNode& s, std::string_view number, const char* v,
                          const FieldPath& p, Out& out) {
  if (s.multipleOf || s.maximum || s.exclusiveMaximum || s.minimum || s.exclusiveMinimum) {
    const json::Decimal x = json::Decimal::parse(number);
    if (s.multipleOf && !x.isMultipleOf(*s.multipleOf)) {
      record(out, report::Kind::kMultipleOf, p, v,
             [&](report::Details& d) { d.add("multiple", &*s.multipleOf); });
    }
    if (s.maximum && x.compare(*s.maximum) > 0) {
      record(out, report::Kind::kNumberLte, p, v,
             [&](report::Details& d) { d.add("max", &*s.maximum); });
    }
    if (s.exclusiveMaximum && x.compare(*s.exclusiveMaximum) >= 0) {
      record(out, report::Kind::kNumberLt, p, v,
             [&](report::Details& d) { d.add("max", &*s.exclusiveMaximum); });
    }
    if (s.minimum && x.compare(*s.minimum) < 0) {
      record(out, report::Kind::kNumberGte, p, v,
             [&](report::Details& d) { d.add("min", &*s.minimum); });
    }
    if (s.exclusiveMinimum && x.compare(*s.exclusiveMinimum) <= 0) {
      record(out, report::Kind::kNumberGt, p, v,
             [&](report::Details& d) { d.add("min", &*s.exclusiveMinimum); });
    }
  }
  // Every known format rejects a value that is not a string.
  if (s.format.has_value()) {
    record(out, report::Kind::kFormat, p, v, [&](report::Details& d) { d.add("format", s.formatName); });
  }
  addScore(out, 1);
}

template <class Out>
void Walker::stringChecks(const SchemaNode& s, std::string_view text, const char* v,
                          const FieldPath& p, Out& out) {
  if (s.minLength || s.maxLength) {
    // A code point takes one to four bytes (a stray byte counts as one), so
    // the byte length alone often settles both bounds without counting.
    uint64_t count = text.size();
    bool counted = false;
    auto codePoints = [&] {
      if (!counted) {
        count = countCodePoints(text);
        counted = true;
      }
      return count;
    };
    if (s.minLength && (text.size() < *s.minLength ||
                        (text.size() / 4 < *s.minLength && codePoints() < *s.minLength))) {
      record(out, report::Kind::kStringGte, p, v,
             [&](report::Details& d) { d.add("min", asDetail(*s.minLength)); });
    }
    if (s.maxLength && text.size() > *s.maxLength && codePoints() > *s.maxLength) {
      record(out, report::Kind::kStringLte, p, v,
             [&](report::Details& d) { d.add("max", asDetail(*s.maxLength)); });
    }
  }
  if (s.pattern != nullptr && !s.pattern->search(text)) {
    record(out, report::Kind::kPattern, p, v, [&](report::Details& d) {
      d.add("pattern", report::PatternText{s.pattern->source()});
    });
  }
  if (s.format.has_value() && !formats::checkString(*s.format, text)) {
    record(out, report::Kind::kFormat, p, v, [&](report::Details& d) { d.add("format", s.formatName); });
  }
  addScore(out, 1);
}

template <class Out>
const char* Walker::arrayChecks(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const size_t k = s.itemsIsList ? s.itemsList.size() : 0;
  // An empty list of items takes additionalItems out of play.
  const bool walksElements = s.itemsIsList ? k > 0 : s.items != nullptr;
  const bool noAdditional = k > 0 && s.additionalItems.kind == compiler::Additional::Kind::kFalse;
  if (!walksElements && !s.minItems && !s.maxItems && !s.uniqueItems && s.contains == nullptr) {
    addScore(out, 1);
    return nullptr;
  }

  ItemKeys* keys = nullptr;
  if (s.uniqueItems) {
    if (itemKeysInUse_ == itemKeys_.size()) itemKeys_.push_back(std::make_unique<ItemKeys>());
    keys = itemKeys_[itemKeysInUse_++].get();
    keys->clear();
  }
  struct Release {
    size_t& inUse;
    bool active;
    ~Release() {
      if (active) --inUse;
    }
  } release{itemKeysInUse_, keys != nullptr};

  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  while (elements.next()) {
    const char* e = elements.value();
    const SchemaNode* node = nullptr;
    if (!s.itemsIsList) {
      node = s.items;
    } else if (n < k) {
      node = s.itemsList[n];
    } else if (k > 0 && s.additionalItems.kind == compiler::Additional::Kind::kSchema) {
      node = s.additionalItems.node;
    }
    const char* end = nullptr;
    if (node != nullptr) {
      FieldPath element(p, n);
      end = visitChild(*node, e, element, out);
      if (stopped(out)) return nullptr;
    }
    if (end == nullptr && (end = endOf(e)) == nullptr) return nullptr;
    if (keys != nullptr && !keys->add(text_, e, end)) {
      malformed();
      return nullptr;
    }
    elements.finishValue(end);
    advanceTo(end);
    ++n;
  }
  if (!elements.ok()) {
    malformed();
    return nullptr;
  }
  const char* end = elements.end();
  rememberEnd(v, end);

  if (noAdditional && k < n) {
    record(out, report::Kind::kArrayNoAdditionalItems, p, v);
    if (stopped(out)) return nullptr;
  }
  if (s.minItems && n < *s.minItems) {
    record(out, report::Kind::kArrayMinItems, p, v,
           [&](report::Details& d) { d.add("min", asDetail(*s.minItems)); });
  }
  if (s.maxItems && n > *s.maxItems) {
    record(out, report::Kind::kArrayMaxItems, p, v,
           [&](report::Details& d) { d.add("max", asDetail(*s.maxItems)); });
  }
  if (stopped(out)) return nullptr;
  if (keys != nullptr) {
    bool stop = false;
    keys->findRepeats([&](uint64_t i, uint64_t j) {
      if (stop) return;
      record(out, report::Kind::kUnique, p, v, [&](report::Details& d) {
        d.add("type", std::string_view("array"));
        d.add("i", asDetail(i));
        d.add("j", asDetail(j));
      });
      stop = stopped(out);
    });
    if (stop) return nullptr;
  }
  if (s.contains != nullptr) {
    containsCheck(s, v, p, out);
    if (stopped(out)) return nullptr;
  }
  addScore(out, 1);
  return end;
}

// Stops at the first element that passes; when none does (an empty array
// included), records the entry and merges the best failing element.
template <class Out>
void Walker::containsCheck(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  while (elements.next()) {
    const char* e = elements.value();
    FieldPath element(p, n);
    Probe sub;
    const char* end = visitChild(*s.contains, e, element, sub);
    if (stop_ || !sub.failed) return;
    if (end == nullptr && (end = endOf(e)) == nullptr) return;
    elements.finishValue(end);
    ++n;
  }
  if (!elements.ok()) return malformed();
  if constexpr (std::is_same_v<Out, Probe>) {
    out.failed = true;
  } else {
    record(out, report::Kind::kContains, p, v);
    // Elements are found again by stepping through the array; the winner's
    // start is noted while tallying, so the full walk goes straight to it.
    const char* winner = nullptr;
    uint64_t winnerIndex = 0;
    const char* cursorValue = nullptr;
    document::ElementCursor again(text_, v);
    auto each = [&](size_t i, auto& sub) {
      using Sub = std::remove_reference_t<decltype(sub)>;
      if constexpr (std::is_same_v<Sub, Full> && std::is_same_v<Out, Full>) {
        if (n > 1) {
          FieldPath element(p, winnerIndex);
          visitChild(*s.contains, winner, element, sub);
          return;
        }
      }
      if (!again.next()) return malformed();
      cursorValue = again.value();
      FieldPath element(p, uint64_t{i});
      const char* end = visitChild(*s.contains, cursorValue, element, sub);
      if (end == nullptr) end = endOf(cursorValue);
      again.finishValue(end);
    };
    if constexpr (std::is_same_v<Out, Full>) {
      // Tally every element, noting where the best one starts.
      if (n > 1) {
        int64_t bestScore = 0;
        for (uint64_t i = 0; i < n; ++i) {
          Tally sub;
          each(i, sub);
          if (stop_) return;
          if (i == 0 || sub.score > bestScore) {
            bestScore = sub.score;
            winner = cursorValue;
            winnerIndex = i;
          }
        }
        Full best;
        each(winnerIndex, best);
        merge(out, best);
      } else {
        Full best;
        if (n == 1) each(0, best);
        merge(out, best);
      }
    } else {
      mergeBestFailing(n, each, out);
    }
  }
}

template <class Out>
void Walker::dependencies(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  // The names of the object, each once, in the order they first appear.
  std::vector<std::string_view> names;
  std::deque<std::string> unescaped;
  {
    document::MemberCursor members(text_, v);
    while (members.next()) {
      std::string_view name = members.name().raw;
      if (members.name().escaped) {
        unescaped.emplace_back();
        syntax::appendUnescaped(name, unescaped.back());
        name = unescaped.back();
      }
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      const char* end = endOf(members.value());
      if (end == nullptr) return;
      members.finishValue(end);
    }
    if (!members.ok()) return malformed();
  }
  auto has = [&](std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (std::string_view member : names) {
    for (const compiler::Dependency& dependency : s.dependencies) {
      if (dependency.member != member) continue;
      if (dependency.schema != nullptr) {
        visit(*dependency.schema, v, p, out);
      } else {
        for (std::string_view name : dependency.names) {
          if (has(name)) continue;
          record(out, report::Kind::kMissingDependency, p, v,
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
const char* Walker::objectValue(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const NodePlan& plan = plans_[s.id];
  const size_t declared = s.properties.size();
  const bool tracks = plan.tracksMembers;
  using AdditionalKind = compiler::Additional::Kind;
  const AdditionalKind additional = s.additionalProperties.kind;

  if (declared == 0 && !tracks && s.required.empty()) {
    // Nothing reads the members: only the group scores and const and enum.
    addScore(out, 1);
    const char* end = nullptr;
    if (s.constText.has_value() || !s.enumTexts.empty()) {
      end = endOf(v);
      if (end == nullptr) return nullptr;
    }
    constAndEnum(s, v, end, p, out);
    return end;
  }

  // Bookkeeping on the stacks shared by all levels (indices, not pointers:
  // nested objects grow them):
  //   slots[slotBase + d]     declared member d: its record (tracks) or 1, or -1
  //   declared[slotBase + d]  the walk of declared member d's value
  //   records[recordBase ..]  one per distinct member, in order of first appearance
  ObjectStacks<Out>& st = stacks<Out>();
  const size_t slotBase = st.slots.size();
  const size_t recordBase = st.records.size();
  const size_t nameBase = st.names.size();
  st.slots.resize(slotBase + declared, -1);
  st.declared.resize(slotBase + declared);
  struct Restore {
    ObjectStacks<Out>& st;
    size_t slotBase, recordBase, nameBase;
    ~Restore() {
      st.slots.resize(slotBase);
      st.declared.resize(slotBase);
      st.records.resize(recordBase);
      st.names.resize(nameBase);
    }
  } restore{st, slotBase, recordBase, nameBase};

  // Required names that are not declared are looked for among the others.
  size_t undeclaredRequired = 0;
  for (int32_t d : plan.requiredDeclared) undeclaredRequired += d < 0 ? 1 : 0;
  std::vector<char> requiredSeen(undeclaredRequired != 0 ? s.required.size() : 0, 0);

  document::MemberCursor members(text_, v);
  size_t guess = 0;
  bool failedSoFar = false;  // probes: a member already failed
  while (members.next()) {
    if (stop_) break;
    const char* value = members.value();
    std::string_view name = members.name().raw;
    if (members.name().escaped) {
      st.names.emplace_back();
      syntax::appendUnescaped(name, st.names.back());
      name = st.names.back();
    }
    const int32_t d = declared != 0 ? declaredIndex(s, name, guess) : -1;
    if (d >= 0) guess = static_cast<size_t>(d) + 1;

    // The member's record, or a new one; a name seen before in this object
    // replaces the earlier value, whose walks are forgotten.
    bool repeat = false;
    int32_t rec = -1;
    if (d >= 0) {
      const int32_t previous = st.slots[slotBase + static_cast<size_t>(d)];
      repeat = previous >= 0;
      if (repeat && tracks) rec = previous;
    } else if (tracks) {
      for (size_t i = recordBase; i < st.records.size(); ++i) {
        if (st.records[i].declared < 0 && sameName(st.records[i].name, name)) {
          rec = static_cast<int32_t>(i);
          repeat = true;
          break;
        }
      }
    }
    if (!repeat && undeclaredRequired != 0 && d < 0) {
      for (size_t i = 0; i < s.required.size(); ++i) {
        if (plan.requiredDeclared[i] < 0 && s.required[i] == name) requiredSeen[i] = 1;
      }
    }
    if constexpr (std::is_same_v<Out, Probe>) {
      // Once a member has failed, only a later value under a name seen
      // before can change the answer; other members are stepped over.
      if (failedSoFar && !repeat) {
        const char* end = endOf(value);
        if (end == nullptr) return nullptr;
        members.finishValue(end);
        continue;
      }
    }
    if (tracks && rec < 0) {
      st.records.emplace_back();
      rec = static_cast<int32_t>(st.records.size() - 1);
      st.records.back().name = name;
      st.records.back().declared = d;
    }
    if (d >= 0) {
      st.slots[slotBase + static_cast<size_t>(d)] = tracks ? rec : 1;
      if (repeat) drop(st.declared[slotBase + static_cast<size_t>(d)]);
    }

    const char* end = nullptr;
    FieldPath memberPath(p, name);
    if (tracks) {
      MemberRecord<Out>& record0 = st.records[static_cast<size_t>(rec)];
      if (repeat) {
        drop(record0.byPattern);
        record0.matched = false;
      }
      // patternProperties, then additionalProperties for a member that no
      // pattern matched and that is not declared.
      bool matched = false;
      for (const compiler::PatternProperty& pattern : s.patternProperties) {
        if (!pattern.regex->search(name)) continue;
        matched = true;
        Out sub;
        const char* e = visitChild(*pattern.node, value, memberPath, sub);
        if (e != nullptr) end = e;
        MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
        merge(r.byPattern, sub);
        if (stopped(r.byPattern) || stop_) break;
      }
      MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
      r.matched = matched;
      if (!matched && d < 0 && !stop_) {
        if (additional == AdditionalKind::kFalse) {
          const std::string_view shown = members.name().escaped ? keep(name) : name;
          record(r.byPattern, report::Kind::kAdditionalPropertyNotAllowed, p, members.keyAt(),
                 [&](report::Details& details) { details.add("property", shown); });
        } else if (additional == AdditionalKind::kSchema) {
          Out sub;
          const char* e = visitChild(*s.additionalProperties.node, value, memberPath, sub);
          if (e != nullptr) end = e;
          merge(st.records[static_cast<size_t>(rec)].byPattern, sub);
        }
      }
      // propertyNames: the name, as a string value of its own at the
      // object's path; once per distinct name.
      if (s.propertyNames != nullptr && !repeat && !stop_) {
        Out sub;
        visitChild(*s.propertyNames, members.keyAt(), p, sub);
        MemberRecord<Out>& named = st.records[static_cast<size_t>(rec)];
        if (!isValid(sub)) {
          const std::string_view shown = members.name().escaped ? keep(name) : name;
          record(named.byName, report::Kind::kInvalidPropertyName, p, members.keyAt(),
                 [&](report::Details& details) { details.add("property", shown); });
          merge(named.byName, sub);
        } else {
          drop(sub);
        }
      }
    }
    if (d >= 0 && !stop_) {
      Out sub;
      const char* e = visitChild(*s.properties[static_cast<size_t>(d)].node, value, memberPath, sub);
      if (e != nullptr) end = e;
      st.declared[slotBase + static_cast<size_t>(d)] = sub;
    }
    if constexpr (std::is_same_v<Out, Probe>) {
      bool failed = false;
      if (tracks) {
        const MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
        failed = r.byPattern.failed || r.byName.failed;
      }
      if (d >= 0) failed = failed || st.declared[slotBase + static_cast<size_t>(d)].failed;
      if (failed) failedSoFar = true;
    }
    if (stop_) break;
    if (end == nullptr && (end = endOf(value)) == nullptr) return nullptr;
    members.finishValue(end);
    advanceTo(end);
  }
  const char* end = nullptr;
  if (!stop_) {
    if (!members.ok()) {
      malformed();
      return nullptr;
    }
    end = members.end();
    rememberEnd(v, end);
  }

  // The object checks, in their order, then const and enum, then the
  // declared members in the schema's order.
  if (tracks) {
    const uint64_t m = st.records.size() - recordBase;
    if (s.minProperties && m < *s.minProperties) {
      record(out, report::Kind::kArrayMinProperties, p, v,
             [&](report::Details& d) { d.add("min", asDetail(*s.minProperties)); });
    }
    if (s.maxProperties && m > *s.maxProperties) {
      record(out, report::Kind::kArrayMaxProperties, p, v,
             [&](report::Details& d) { d.add("max", asDetail(*s.maxProperties)); });
    }
  }
  if (!stop_) {
    for (size_t i = 0; i < s.required.size(); ++i) {
      const int32_t d = plan.requiredDeclared[i];
      const bool present =
          d >= 0 ? st.slots[slotBase + static_cast<size_t>(d)] >= 0 : requiredSeen[i] != 0;
      if (present) {
        addScore(out, 1);
      } else {
        const std::string_view name = s.required[i];
        record(out, report::Kind::kRequired, p, v,
               [&](report::Details& details) { details.add("property", name); });
      }
    }
  }
  if (tracks) {
    for (size_t i = recordBase; i < st.records.size(); ++i) {
      MemberRecord<Out>& r = st.records[i];
      merge(out, r.byPattern);
      if (r.matched) addScore(out, 1);
    }
    for (size_t i = recordBase; i < st.records.size(); ++i) merge(out, st.records[i].byName);
  }
  addScore(out, 1);
  if (!stopped(out)) constAndEnum(s, v, end, p, out);
  for (size_t d = 0; d < declared; ++d) merge(out, st.declared[slotBase + d]);
  return stop_ ? nullptr : end;
}

#define VMFV_BY_KIND_INSTANTIATE(Out)                                                          \
  template void Walker::numberChecks<Out>(const SchemaNode&, std::string_view, const char*,    \
                                          const FieldPath&, Out&);                             \
  template void Walker::stringChecks<Out>(const SchemaNode&, std::string_view, const char*,    \
                                          const FieldPath&, Out&);                             \
  template const char* Walker::arrayChecks<Out>(const SchemaNode&, const char*,                \
                                                const FieldPath&, Out&);                       \
  template void Walker::dependencies<Out>(const SchemaNode&, const char*, const FieldPath&,    \
                                          Out&);                                               \
  template const char* Walker::objectValue<Out>(const SchemaNode&, const char*,                \
                                                const FieldPath&, Out&);
VMFV_BY_KIND_INSTANTIATE(Probe)
VMFV_BY_KIND_INSTANTIATE(Tally)
VMFV_BY_KIND_INSTANTIATE(Full)
#undef VMFV_BY_KIND_INSTANTIATE

}  // namespace vmfv::validator::internal
