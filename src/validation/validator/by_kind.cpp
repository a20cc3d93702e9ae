// The checks that belong to one kind of value: numbers, strings, arrays and
// objects (with their declared members and dependencies), read in the text.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "support/utf8.h"
#include "syntax/scanner.h"
#include "validation/formats/format_check.h"
#include "validation/json/decimal.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

using document::ValueKind;

namespace {

int64_t asDetail(uint64_t n) { return static_cast<int64_t>(n); }

// A declared member's slot: the index of its record, or one of these.
constexpr int32_t kAbsent = -1;
constexpr int32_t kPresent = -2;

// Member names differ mostly in length or first byte; test those before
// calling memcmp.
inline bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// Index of the declared member `name` in s.properties, or -1. Documents tend
// to list their members in the order the schema declares them: the one after
// the last found is tried first. Then a few are compared in turn, or many
// looked up in the plan's table.
int32_t declaredIndex(const compiler::SchemaNode& s, const NodePlan& plan, std::string_view name,
                      size_t guess) {
  const size_t declared = s.properties.size();
  if (guess < declared && sameName(s.properties[guess].name, name)) return static_cast<int32_t>(guess);
  if (plan.nameTable.empty()) {
    for (size_t i = 0; i < declared; ++i) {
      if (sameName(s.properties[i].name, name)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  const size_t mask = plan.nameTable.size() - 1;
  for (size_t at = nameHash(name) & mask;; at = (at + 1) & mask) {
    const int32_t i = plan.nameTable[at];
    if (i < 0) return -1;
    if (sameName(s.properties[static_cast<size_t>(i)].name, name)) return i;
  }
}

}  // namespace

template <class Fn>
const char* Walker::forEachMember(const char* v, Fn&& fn) {
  ObjectLayout& slot = layouts_[(reinterpret_cast<uintptr_t>(v) >> 1) % kLayoutSlots];
  if (slot.object == v) {
    // The callbacks read nested objects, which may take this slot over:
    // walk a copy of the places when that can happen.
    for (size_t i = 0; i < slot.members.size(); ++i) {
      if (slot.object != v) return forEachMemberRead(v, fn, i);
      const MemberSpan span = slot.members[i];
      if (fn(span) == nullptr) return nullptr;
    }
    return slot.object == v ? slot.end : endOf(v);
  }
  return forEachMemberRead(v, fn, 0);
}

template <class Fn>
const char* Walker::forEachMemberRead(const char* v, Fn&& fn, size_t skip) {
  const size_t base = layoutScratch_.size();
  struct Pop {
    std::vector<MemberSpan>& scratch;
    size_t base;
    ~Pop() { scratch.resize(base); }
  } pop{layoutScratch_, base};
  bool keep = true;
  document::MemberCursor members(text_, v);
  size_t index = 0;
  while (members.next()) {
    MemberSpan span;
    span.key = members.keyAt();
    span.value = members.value();
    span.nameLength = static_cast<uint32_t>(members.name().raw.size());
    span.escaped = members.name().escaped;
    const char* end;
    if (index++ < skip) {
      end = endOf(span.value);
    } else {
      end = fn(span);
    }
    if (end == nullptr) return nullptr;
    members.finishValue(end);
    if (keep) {
      if (layoutScratch_.size() - base == kLayoutMembers) {
        keep = false;
      } else {
        span.valueEnd = end;
        layoutScratch_.push_back(span);
      }
    }
  }
  if (!members.ok()) {
    malformed();
    return nullptr;
  }
  const char* end = members.end();
  rememberEnd(v, end);
  if (keep) {
    ObjectLayout& slot = layouts_[(reinterpret_cast<uintptr_t>(v) >> 1) % kLayoutSlots];
    slot.object = v;
    slot.end = end;
    slot.members.assign(layoutScratch_.begin() + static_cast<std::ptrdiff_t>(base), layoutScratch_.end());
  }
  return end;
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
        count = utf8::countCodePoints(text);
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
    ItemKeys* keys;
    ~Release() {
      // The keys go now: in a nest of arrays, those of every level would
      // otherwise be held at once.
      if (keys != nullptr) {
        keys->clear();
        --inUse;
      }
    }
  } release{itemKeysInUse_, keys};

  // A large array with one schema for all elements: its second half goes to
  // the helper walker while this one reads the first.
  uint64_t splitAt = SIZE_MAX;
  if constexpr (kIsFull<Out>) {
    if (!s.itemsIsList && s.items != nullptr && keys == nullptr && marks_ != nullptr) {
      splitAt = splitItems(*s.items, v, p);
    }
  }
  struct JoinOnExit {
    Walker& walker;
    uint64_t& splitAt;
    ~JoinOnExit() {
      if (splitAt != SIZE_MAX) {
        Full ignored;
        uint64_t count;
        const char* end;
        walker.joinItems(ignored, count, end);
        walker.drop(ignored);
      }
    }
  } joinOnExit{*this, splitAt};

  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  const char* joinedEnd = nullptr;
  while (elements.next()) {
    const char* e = elements.value();
    if (n == splitAt) {
      splitAt = SIZE_MAX;
      if constexpr (kIsFull<Out>) {
        uint64_t count;
        if (joinItems(out, count, joinedEnd)) {
          n = count;
          break;
        }
      }
      joinedEnd = nullptr;
      if (stop_) return nullptr;
    }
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
  const char* end = joinedEnd;
  if (end == nullptr) {
    if (!elements.ok()) {
      malformed();
      return nullptr;
    }
    end = elements.end();
  }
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
  if constexpr (!kIsProbe<Out>) {
    if (direct_) return containsDirect(s, v, p, out);
  }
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
    DirectScope direct(direct_);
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

// contains without probes (see directChoice): tallies of the elements up
// to the first that passes; when none does, the entry and the entries of the
// best failing element.
template <class Out>
void Walker::containsDirect(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  const char* winner = nullptr;
  uint64_t winnerIndex = 0;
  Tally best;
  while (elements.next()) {
    const char* e = elements.value();
    FieldPath element(p, n);
    Tally sub;
    const char* end = visitChild(*s.contains, e, element, sub);
    if (stop_ || sub.count == 0) return;
    if (n == 0 || sub.score > best.score) {
      best = sub;
      winner = e;
      winnerIndex = n;
    }
    if (end == nullptr && (end = endOf(e)) == nullptr) return;
    elements.finishValue(end);
    ++n;
  }
  if (!elements.ok()) return malformed();
  record(out, report::Kind::kContains, p, v);
  if (stop_ || winner == nullptr) return;
  if constexpr (kIsTally<Out>) {
    merge(out, best);
  } else {
    FieldPath element(p, winnerIndex);
    Full entries;
    visitChild(*s.contains, winner, element, entries);
    merge(out, entries);
  }
}

template <class Out>
void Walker::dependencies(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  // The names of the object, each once, in the order they first appear.
  std::vector<std::string_view> names;
  std::unordered_set<std::string_view> seen;  // large objects stay linear
  std::deque<std::string> unescaped;
  const char* end = forEachMember(v, [&](const MemberSpan& member) -> const char* {
    std::string_view name = member.name().raw;
    if (member.escaped) {
      unescaped.emplace_back();
      syntax::appendUnescaped(name, unescaped.back());
      name = unescaped.back();
    }
    if (seen.insert(name).second) names.push_back(name);
    return member.valueEnd != nullptr ? member.valueEnd : endOf(member.value);
  });
  if (end == nullptr) return;
  auto has = [&](std::string_view name) { return seen.contains(name); };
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
  if (s.properties.empty() && !plan.tracksMembers && s.required.empty()) {
    // Nothing reads the members: only the group scores, then const and enum.
    addScore(out, 1);
    const char* end = nullptr;
    if (plan.hasConstOrEnum) {
      end = endOf(v);
      if (end == nullptr) return nullptr;
      constAndEnum(s, v, end, p, out);
    } else {
      addScore(out, 1);
    }
    return end;
  }
  if (ordered_) return orderedObject(s, v, p, out);
  Out found;
  const char* end = nullptr;
  bool read = false;
  if (plan.plainObject) {
    bool repeatedName = false;
    end = plainObject(s, v, p, found, repeatedName);
    read = !repeatedName;
    if (repeatedName) {
      // A name came twice: what the plain reading found under the first
      // value no longer holds. Read the object again, keeping a record per
      // member.
      drop(found);
    }
  }
  if (!read) end = generalObject(s, v, p, found);
  if (stop_ && cycleFailure_) {
    // A cycle met while the members were read in the order of the text.
    // Whether it is met at all, and which one first, depends on the order
    // of the checks (a probe stops at its first failure) and on which value
    // of a repeated name holds: read the object again in the order of the
    // checks, over its members as they hold; what that meets is the answer.
    drop(found);
    failure_.clear();
    cycleFailure_ = false;
    stop_ = false;
    DirectScope ordered(ordered_);
    end = orderedObject(s, v, p, found);
  }
  merge(out, found);
  return end;
}

// Objects in the order of the checks, over the members as they hold (a
// repeated name keeps its first place and its last value): the member
// counts, required names, patterns and additionalProperties member by member,
// propertyNames, const and enum, then the declared members in the schema's
// order. Only taken after a cycle was met in an object (see objectValue):
// this costs a list of the members.
template <class Out>
const char* Walker::orderedObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  struct Member {
    std::string_view name;
    const char* firstKey;
    const char* key;
    const char* value;
    bool escaped;
  };
  std::vector<Member> members;
  std::deque<std::string> unescaped;
  std::unordered_map<std::string_view, size_t> indexOf;
  document::MemberCursor cursor(text_, v);
  while (cursor.next()) {
    std::string_view name = cursor.name().raw;
    if (cursor.name().escaped) {
      unescaped.emplace_back();
      syntax::appendUnescaped(name, unescaped.back());
      name = unescaped.back();
    }
    const auto [at, added] = indexOf.try_emplace(name, members.size());
    if (added) {
      members.push_back({name, cursor.keyAt(), cursor.keyAt(), cursor.value(), cursor.name().escaped});
    } else {
      Member& earlier = members[at->second];
      earlier.key = cursor.keyAt();
      earlier.value = cursor.value();
      earlier.escaped = cursor.name().escaped;
    }
    const char* valueEnd = endOf(cursor.value());
    if (valueEnd == nullptr) return nullptr;
    cursor.finishValue(valueEnd);
  }
  if (!cursor.ok()) {
    malformed();
    return nullptr;
  }
  const char* end = cursor.end();
  // The enclosing object, read again next when a cycle goes up through it,
  // steps over this one without reading it.
  rememberEnd(v, end);
  auto shown = [&](const Member& m) { return m.escaped ? keep(m.name) : m.name; };

  const size_t m = members.size();
  if (s.minProperties && m < *s.minProperties) {
    record(out, report::Kind::kArrayMinProperties, p, v,
           [&](report::Details& d) { d.add("min", asDetail(*s.minProperties)); });
  }
  if (s.maxProperties && m > *s.maxProperties) {
    record(out, report::Kind::kArrayMaxProperties, p, v,
           [&](report::Details& d) { d.add("max", asDetail(*s.maxProperties)); });
  }
  if (stopped(out)) return nullptr;
  for (const std::string_view name : s.required) {
    if (indexOf.contains(name)) {
      addScore(out, 1);
    } else {
      record(out, report::Kind::kRequired, p, v, [&](report::Details& d) { d.add("property", name); });
      if (stopped(out)) return nullptr;
    }
  }

  using AdditionalKind = compiler::Additional::Kind;
  const AdditionalKind additional = s.additionalProperties.kind;
  const NodePlan& plan = plans_[s.id];
  if (!s.patternProperties.empty() || additional == AdditionalKind::kFalse ||
      additional == AdditionalKind::kSchema) {
    for (const Member& member : members) {
      FieldPath memberPath(p, member.name);
      bool matched = false;
      for (const compiler::PatternProperty& pattern : s.patternProperties) {
        if (!pattern.regex->search(member.name)) continue;
        matched = true;
        visitChild(*pattern.node, member.value, memberPath, out);
        if (stopped(out)) return nullptr;
      }
      if (matched) {
        addScore(out, 1);
        continue;
      }
      size_t guess = 0;
      if (!s.properties.empty() && declaredIndex(s, plan, member.name, guess) >= 0) continue;
      if (additional == AdditionalKind::kFalse) {
        const std::string_view name = shown(member);
        record(out, report::Kind::kAdditionalPropertyNotAllowed, p, member.key,
               [&](report::Details& d) { d.add("property", name); });
        if (stopped(out)) return nullptr;
      } else if (additional == AdditionalKind::kSchema) {
        visitChild(*s.additionalProperties.node, member.value, memberPath, out);
        if (stopped(out)) return nullptr;
      }
    }
  }

  if (s.propertyNames != nullptr) {
    for (const Member& member : members) {
      // The name is a string value of its own, at the object's path.
      if constexpr (kIsFull<Out>) {
        Full sub;
        visitChild(*s.propertyNames, member.firstKey, p, sub);
        if (stop_) return nullptr;
        if (!isValid(sub)) {
          const std::string_view name = shown(member);
          record(out, report::Kind::kInvalidPropertyName, p, member.firstKey,
                 [&](report::Details& d) { d.add("property", name); });
          merge(out, sub);
        }
      } else {
        visitChild(*s.propertyNames, member.firstKey, p, out);
        if (stopped(out)) return nullptr;
      }
    }
  }
  addScore(out, 1);

  if (plan.hasConstOrEnum) {
    constAndEnum(s, v, end, p, out);
  } else {
    addScore(out, 1);
  }
  if (stopped(out)) return nullptr;

  for (const compiler::DeclaredProperty& property : s.properties) {
    const auto at = indexOf.find(property.name);
    if (at == indexOf.end()) continue;
    const Member& member = members[at->second];
    FieldPath memberPath(p, member.name);
    visitChild(*property.node, member.value, memberPath, out);
    if (stopped(out)) return nullptr;
  }
  return end;
}

// Objects whose members need no record of their own (the common case:
// declared members, required names, additionalProperties true or false):
// the declared members' walks are held per declared member, the additional
// members' entries in one list in the order of the text.
template <class Out>
const char* Walker::plainObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out,
                                bool& repeatedName) {
  const NodePlan& plan = plans_[s.id];
  const size_t declared = s.properties.size();
  const bool noAdditional = s.additionalProperties.kind == compiler::Additional::Kind::kFalse;
  ObjectStacks<Out>& st = stacks<Out>();
  const size_t slotBase = st.declared.size();
  const size_t undeclaredBase = st.undeclared.size();
  const size_t nameBase = st.names.size();
  st.declared.resize(slotBase + declared);
  struct Restore {
    ObjectStacks<Out>& st;
    size_t slotBase, undeclaredBase, nameBase;
    ~Restore() {
      st.declared.resize(slotBase);
      st.undeclared.resize(undeclaredBase);
      st.names.resize(nameBase);
    }
  } restore{st, slotBase, undeclaredBase, nameBase};

  size_t undeclaredRequired = 0;
  for (int32_t d : plan.requiredDeclared) undeclaredRequired += d < 0 ? 1 : 0;
  std::vector<char> requiredSeen(undeclaredRequired != 0 ? s.required.size() : 0, 0);

  Out additional;  // additionalProperties false, in the order of the text
  size_t guess = 0;
  // A member that is not declared matters only to additionalProperties false
  // and to required names that are not declared; without either, it is
  // stepped over at once (kept out of the lambda below, which is large).
  const bool undeclaredMatter = noAdditional || undeclaredRequired != 0;
  auto handleMember = [&](const MemberSpan& member, int32_t d) __attribute__((noinline)) -> const char* {
    std::string_view name = member.name().raw;
    if (member.escaped) {
      st.names.emplace_back();
      syntax::appendUnescaped(name, st.names.back());
      name = st.names.back();
      d = declared != 0 ? declaredIndex(s, plan, name, guess) : -1;
    }
    const char* valueEnd = member.valueEnd;
    if (d >= 0) {
      guess = static_cast<size_t>(d) + 1;
      DeclaredSlot<Out>& slot = st.declared[slotBase + static_cast<size_t>(d)];
      if (slot.state != kAbsent) {
        repeatedName = true;
        return nullptr;
      }
      slot.state = kPresent;
      // A probe that has failed already only needs the names that follow.
      if (!(kIsProbe<Out> && probeShortcut_ && stopped(additional))) {
        FieldPath memberPath(p, name);
        Out sub;
        const char* e = visitChild(*s.properties[static_cast<size_t>(d)].node, member.value, memberPath, sub);
        if (e != nullptr) valueEnd = e;
        st.declared[slotBase + static_cast<size_t>(d)].walk = sub;
        if constexpr (kIsProbe<Out>) additional.failed = additional.failed || sub.failed;
      }
    } else {
      if (undeclaredRequired != 0) {
        for (size_t i = 0; i < s.required.size(); ++i) {
          if (plan.requiredDeclared[i] < 0 && s.required[i] == name) requiredSeen[i] = 1;
        }
      }
      if (noAdditional) {
        for (size_t i = undeclaredBase; i < st.undeclared.size(); ++i) {
          if (sameName(st.undeclared[i], name)) {
            repeatedName = true;
            return nullptr;
          }
        }
        const std::string_view shown = member.escaped ? keep(name) : name;
        st.undeclared.push_back(shown);
        record(additional, report::Kind::kAdditionalPropertyNotAllowed, p, member.key,
               [&](report::Details& details) { details.add("property", shown); });
      }
    }
    if (stop_) return nullptr;
    if (valueEnd == nullptr) valueEnd = endOf(member.value);
    advanceTo(valueEnd);
    return valueEnd;
  };
  const char* end = forEachMember(v, [&](const MemberSpan& span) -> const char* {
    if (stop_) return nullptr;
    const int32_t d = declared != 0 && !span.escaped ? declaredIndex(s, plan, span.name().raw, guess) : -1;
    if (d < 0 && !undeclaredMatter && !span.escaped) {
      return span.valueEnd != nullptr ? span.valueEnd : endOf(span.value);
    }
    return handleMember(span, d);
  });
  if (repeatedName) {
    for (size_t d = 0; d < declared; ++d) drop(st.declared[slotBase + d].walk);
    drop(additional);
    return nullptr;
  }

  // The object checks, then const and enum, then the declared members in
  // the schema's order. Stopped (a failure or the violation limit): what was
  // found so far is still put in place.
  for (size_t i = 0; i < s.required.size() && !stop_; ++i) {
    const int32_t d = plan.requiredDeclared[i];
    const bool present =
        d >= 0 ? st.declared[slotBase + static_cast<size_t>(d)].state != kAbsent : requiredSeen[i] != 0;
    if (present) {
      addScore(out, 1);
    } else {
      const std::string_view name = s.required[i];
      record(out, report::Kind::kRequired, p, v,
             [&](report::Details& details) { details.add("property", name); });
    }
  }
  merge(out, additional);
  addScore(out, 1);
  if (!stopped(out)) {
    if (plan.hasConstOrEnum) {
      constAndEnum(s, v, end, p, out);
    } else {
      addScore(out, 1);
    }
  }
  for (size_t d = 0; d < declared; ++d) merge(out, st.declared[slotBase + d].walk);
  return stop_ ? nullptr : end;
}

// Every other object: a record per member (in the order names first
// appear) holds what patternProperties, additionalProperties and
// propertyNames found for it; a name that comes again drops what its earlier
// value gave.
template <class Out>
const char* Walker::generalObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const NodePlan& plan = plans_[s.id];
  const size_t declared = s.properties.size();
  const bool tracks = plan.tracksMembers;
  using AdditionalKind = compiler::Additional::Kind;
  const AdditionalKind additional = s.additionalProperties.kind;

  ObjectStacks<Out>& st = stacks<Out>();
  const size_t slotBase = st.declared.size();
  const size_t recordBase = st.records.size();
  const size_t nameBase = st.names.size();
  st.declared.resize(slotBase + declared);
  struct Restore {
    ObjectStacks<Out>& st;
    size_t slotBase, recordBase, nameBase;
    ~Restore() {
      st.declared.resize(slotBase);
      st.records.resize(recordBase);
      st.names.resize(nameBase);
    }
  } restore{st, slotBase, recordBase, nameBase};

  // Required names that are not declared are looked for among the others.
  size_t undeclaredRequired = 0;
  for (int32_t d : plan.requiredDeclared) undeclaredRequired += d < 0 ? 1 : 0;
  std::vector<char> requiredSeen(undeclaredRequired != 0 ? s.required.size() : 0, 0);

  size_t guess = 0;
  bool failedSoFar = false;   // probes: a member already failed
  bool rereadWholly = false;  // probes: see below
  const char* end = forEachMember(v, [&](const MemberSpan& member) -> const char* {
    if (stop_) return nullptr;
    const char* value = member.value;
    std::string_view name = member.name().raw;
    if (member.escaped) {
      st.names.emplace_back();
      syntax::appendUnescaped(name, st.names.back());
      name = st.names.back();
    }
    const int32_t d = declared != 0 ? declaredIndex(s, plan, name, guess) : -1;
    if (d >= 0) guess = static_cast<size_t>(d) + 1;
    // Records are kept for the members that need one: all of them for
    // propertyNames and the member counts, else those that patterns or
    // additionalProperties look at.
    const bool needsRecord =
        tracks && (plan.recordsEveryMember || d < 0 || !s.patternProperties.empty());

    // The member's record, or a new one; a name seen before in this object
    // replaces the earlier value, whose walks are forgotten.
    bool repeat = false;
    int32_t rec = -1;
    if (d >= 0) {
      const int32_t previous = st.declared[slotBase + static_cast<size_t>(d)].state;
      repeat = previous != kAbsent;
      if (previous >= 0) rec = previous;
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
    if constexpr (kIsProbe<Out>) {
      // Once a member has failed, only a later value under a name seen
      // before can change the answer; other members are stepped over (and
      // when such a value comes, the object is read again without this
      // shortcut: see below).
      if (failedSoFar && probeShortcut_) {
        if (repeat) {
          rereadWholly = true;
          return nullptr;
        }
        return member.valueEnd != nullptr ? member.valueEnd : endOf(value);
      }
    }
    if (needsRecord && rec < 0) {
      st.records.emplace_back();
      rec = static_cast<int32_t>(st.records.size() - 1);
      st.records.back().name = name;
      st.records.back().declared = d;
    }
    if (d >= 0) {
      DeclaredSlot<Out>& slot = st.declared[slotBase + static_cast<size_t>(d)];
      slot.state = rec >= 0 ? rec : kPresent;
      if (repeat) drop(slot.walk);
    }

    const char* valueEnd = member.valueEnd;
    FieldPath memberPath(p, name);
    if (rec >= 0) {
      if (repeat) {
        MemberRecord<Out>& earlier = st.records[static_cast<size_t>(rec)];
        drop(earlier.byPattern);
        earlier.matched = false;
      }
      // patternProperties, then additionalProperties for a member that no
      // pattern matched and that is not declared.
      bool matched = false;
      for (const compiler::PatternProperty& pattern : s.patternProperties) {
        if (!pattern.regex->search(name)) continue;
        matched = true;
        Out sub;
        const char* e = visitChild(*pattern.node, value, memberPath, sub);
        if (e != nullptr) valueEnd = e;
        MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
        merge(r.byPattern, sub);
        if (stopped(r.byPattern) || stop_) break;
      }
      MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
      r.matched = matched;
      if (!matched && d < 0 && !stop_) {
        if (additional == AdditionalKind::kFalse) {
          const std::string_view shown = member.escaped ? keep(name) : name;
          record(r.byPattern, report::Kind::kAdditionalPropertyNotAllowed, p, member.key,
                 [&](report::Details& details) { details.add("property", shown); });
        } else if (additional == AdditionalKind::kSchema) {
          Out sub;
          const char* e = visitChild(*s.additionalProperties.node, value, memberPath, sub);
          if (e != nullptr) valueEnd = e;
          merge(st.records[static_cast<size_t>(rec)].byPattern, sub);
        }
      }
      // propertyNames: the name, as a string value of its own at the
      // object's path; once per distinct name.
      if (s.propertyNames != nullptr && !repeat && !stop_) {
        Out sub;
        visitChild(*s.propertyNames, member.key, p, sub);
        MemberRecord<Out>& named = st.records[static_cast<size_t>(rec)];
        if (!isValid(sub)) {
          const std::string_view shown = member.escaped ? keep(name) : name;
          record(named.byName, report::Kind::kInvalidPropertyName, p, member.key,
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
      if (e != nullptr) valueEnd = e;
      st.declared[slotBase + static_cast<size_t>(d)].walk = sub;
    }
    if constexpr (kIsProbe<Out>) {
      bool failed = false;
      if (rec >= 0) {
        const MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
        failed = r.byPattern.failed || r.byName.failed;
      }
      if (d >= 0) failed = failed || st.declared[slotBase + static_cast<size_t>(d)].walk.failed;
      if (failed) failedSoFar = true;
    }
    if (stop_) return nullptr;
    if (valueEnd == nullptr) valueEnd = endOf(value);
    advanceTo(valueEnd);
    return valueEnd;
  });
  if constexpr (kIsProbe<Out>) {
    if (rereadWholly) {
      // A probe stepped over members after a failure and then met a name
      // again, which may undo the failure: the members stepped over matter
      // after all. Read the object again without the shortcut.
      const bool saved = probeShortcut_;
      probeShortcut_ = false;
      Probe whole;
      const char* wholeEnd = generalObject(s, v, p, whole);
      probeShortcut_ = saved;
      out = whole;
      return wholeEnd;
    }
  }
  // Stopped (a failure or the violation limit): what was found so far is
  // still put in place below.

  // The object checks, in their order, then const and enum, then the
  // declared members in the schema's order.
  if (plan.recordsEveryMember) {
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
      const bool present = d >= 0 ? st.declared[slotBase + static_cast<size_t>(d)].state != kAbsent
                                  : requiredSeen[i] != 0;
      if (present) {
        addScore(out, 1);
      } else {
        const std::string_view name = s.required[i];
        record(out, report::Kind::kRequired, p, v,
               [&](report::Details& details) { details.add("property", name); });
      }
    }
  }
  for (size_t i = recordBase; i < st.records.size(); ++i) {
    MemberRecord<Out>& r = st.records[i];
    merge(out, r.byPattern);
    if (r.matched) addScore(out, 1);
  }
  for (size_t i = recordBase; i < st.records.size(); ++i) merge(out, st.records[i].byName);
  addScore(out, 1);
  if (!stopped(out)) {
    if (plan.hasConstOrEnum) {
      constAndEnum(s, v, end, p, out);
    } else {
      addScore(out, 1);
    }
  }
  for (size_t d = 0; d < declared; ++d) merge(out, st.declared[slotBase + d].walk);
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
