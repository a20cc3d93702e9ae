// Objects, read in the text: the object checks, const and enum, and the
// declared members (readObject, orderedObject), and the members' names for
// "dependencies".
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "syntax/scanner.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

using document::ValueKind;
using AdditionalKind = compiler::Additional::Kind;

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

// Objects with up to this many records find a name among them by comparing;
// beyond, through a table, so that an object of any width is read in time
// linear in its members.
constexpr size_t kRecordsWithoutIndex = 8;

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
void Walker::dependencies(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const NodePlan& plan = plans_[s.id];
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
  for (std::string_view member : names) {
    const auto found = plan.dependencyIndex.find(member);
    if (found == plan.dependencyIndex.end()) continue;
    const compiler::Dependency& dependency = s.dependencies[found->second];
    if (dependency.schema != nullptr) {
      visit(*dependency.schema, v, p, out);
    } else {
      for (std::string_view name : dependency.names) {
        if (seen.contains(name)) continue;
        record(out, report::Kind::kMissingDependency, p, v,
               [&](report::Details& d) { d.add("dependency", name); });
        if (stopped(out)) return;
      }
    }
    if (stopped(out)) return;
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
  Out found = sublist(out);
  const char* end = readObject(s, v, p, found);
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
    found = sublist(out);
    end = orderedObject(s, v, p, found);
  }
  merge(out, found);
  return end;
}

// Every member is read once, in the order of the text, and its value walked
// at once against what applies to it (patterns, additionalProperties, its
// declared schema); what each walk finds is held in the member's record or
// its declared slot. A name that comes again takes back what its earlier
// value gave and keeps its first place. When the object closes, its checks
// are put in their order: the member counts, required names, patterns and
// additionalProperties member by member, propertyNames, const and enum, then
// the declared members in the schema's order.
//
// A probe has its answer at the first failure, but a later value under the
// same name can take that failure back: values after a failure are not read
// until one does (then they are, each once).
template <class Out>
const char* Walker::readObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const NodePlan& plan = plans_[s.id];
  const size_t declared = s.properties.size();
  const bool tracks = plan.tracksMembers;
  const AdditionalKind additional = s.additionalProperties.kind;

  ObjectStacks<Out>& st = stacks<Out>();
  const size_t slotBase = st.declared.size();
  const size_t recordBase = st.records.size();
  const size_t indexBase = st.index.size();
  const size_t nameBase = st.names.size();
  st.declared.resize(slotBase + declared);
  struct Restore {
    ObjectStacks<Out>& st;
    size_t slotBase, recordBase, indexBase, nameBase;
    ~Restore() {
      st.declared.resize(slotBase);
      st.records.resize(recordBase);
      st.index.resize(indexBase);
      st.names.resize(nameBase);
    }
  } restore{st, slotBase, recordBase, indexBase, nameBase};

  // Every list of what this object's members give follows what `out` holds.
  const Out base = sublist(out);

  // Required names that are not declared are looked for among the others.
  std::vector<char> requiredSeen(plan.requiredUndeclared.empty() ? 0 : s.required.size(), 0);

  // The record of a name, through the table once there are many.
  auto findRecord = [&](std::string_view name) -> int32_t {
    const size_t records = st.records.size() - recordBase;
    if (records <= kRecordsWithoutIndex) {
      for (size_t i = recordBase; i < st.records.size(); ++i) {
        if (sameName(st.records[i].name, name)) return static_cast<int32_t>(i);
      }
      return -1;
    }
    const size_t mask = st.index.size() - indexBase - 1;
    for (size_t at = std::hash<std::string_view>()(name) & mask;; at = (at + 1) & mask) {
      const int32_t r = st.index[indexBase + at];
      if (r < 0) return -1;
      if (sameName(st.records[recordBase + static_cast<size_t>(r)].name, name)) {
        return static_cast<int32_t>(recordBase) + r;
      }
    }
  };
  auto indexRecord = [&](size_t r) {
    const std::string_view name = st.records[r].name;
    const size_t mask = st.index.size() - indexBase - 1;
    size_t at = std::hash<std::string_view>()(name) & mask;
    while (st.index[indexBase + at] >= 0) at = (at + 1) & mask;
    st.index[indexBase + at] = static_cast<int32_t>(r - recordBase);
  };
  auto addRecord = [&](std::string_view name, bool decoded, int32_t d) -> int32_t {
    MemberRecord<Out>& r = st.records.emplace_back();
    r.name = name;
    r.decoded = decoded;
    r.declared = d;
    r.byPattern = base;
    r.byName = base;
    const size_t records = st.records.size() - recordBase;
    if (records > kRecordsWithoutIndex) {
      // The table is at most half full; nested objects have given theirs
      // back, so this object's is the last on the stack and may grow.
      const size_t size = st.index.size() - indexBase;
      if (records * 2 > size) {
        st.index.resize(indexBase);
        st.index.resize(indexBase + std::max<size_t>(64, size * 2), -1);
        for (size_t i = recordBase; i < st.records.size(); ++i) indexRecord(i);
      } else {
        indexRecord(st.records.size() - 1);
      }
    }
    return static_cast<int32_t>(st.records.size() - 1);
  };

  // Probes: how many of the values read so far fail (a later value under the
  // same name takes its failure back); a name that fails propertyNames or is
  // not allowed fails for good. Members left unread meanwhile wait here.
  size_t failures = 0;
  bool failedForGood = false;
  struct Unread {
    int32_t record;
    int32_t declared;
  };
  std::vector<Unread> unread;

  // Walks the latest value of a member (its record and its declared slot)
  // and notes, for a probe, whether it failed. Returns its end when a walk
  // went through it.
  auto walkValue = [&](int32_t rec, int32_t d) __attribute__((noinline)) -> const char* {
    const char* valueEnd = nullptr;
    if (rec >= 0) {
      MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
      const std::string_view name = r.name;
      const char* value = r.value;
      const char* key = r.key;
      const bool decoded = r.decoded;
      r.walked = true;
      FieldPath memberPath(p, name);
      bool matched = false;
      for (const compiler::PatternProperty& pattern : s.patternProperties) {
        if (!pattern.regex->search(name)) continue;
        matched = true;
        Out sub = sublist(st.records[static_cast<size_t>(rec)].byPattern);
        const char* e = visitChild(*pattern.node, value, memberPath, sub);
        if (e != nullptr) valueEnd = e;
        MemberRecord<Out>& now = st.records[static_cast<size_t>(rec)];
        merge(now.byPattern, sub);
        if (stop_ || stopped(now.byPattern)) break;
      }
      st.records[static_cast<size_t>(rec)].matched = matched;
      if (!matched && d < 0 && !stop_) {
        if (additional == AdditionalKind::kFalse) {
          const std::string_view shown = decoded ? keep(name) : name;
          record(st.records[static_cast<size_t>(rec)].byPattern, report::Kind::kAdditionalPropertyNotAllowed, p,
                 key, [&](report::Details& details) { details.add("property", shown); });
          failedForGood = true;
        } else if (additional == AdditionalKind::kSchema) {
          Out sub = sublist(st.records[static_cast<size_t>(rec)].byPattern);
          const char* e = visitChild(*s.additionalProperties.node, value, memberPath, sub);
          if (e != nullptr) valueEnd = e;
          merge(st.records[static_cast<size_t>(rec)].byPattern, sub);
        }
      }
      if constexpr (kIsProbe<Out>) {
        if (st.records[static_cast<size_t>(rec)].byPattern.failed) ++failures;
      }
    }
    if (d >= 0 && !stop_) {
      DeclaredSlot<Out>& slot = st.declared[slotBase + static_cast<size_t>(d)];
      slot.walked = true;
      const char* value = slot.value;
      const std::string_view name = s.properties[static_cast<size_t>(d)].name;
      FieldPath memberPath(p, name);
      Out sub = sublist(base);
      const char* e = visitChild(*s.properties[static_cast<size_t>(d)].node, value, memberPath, sub);
      if (e != nullptr) valueEnd = e;
      st.declared[slotBase + static_cast<size_t>(d)].walk = sub;
      if constexpr (kIsProbe<Out>) {
        if (sub.failed) ++failures;
      }
    }
    return valueEnd;
  };
  // Probes: once no failure is left, the members left unread are read.
  auto readUnread = [&] {
    while (!unread.empty() && failures == 0 && !failedForGood && !stop_) {
      const Unread u = unread.back();
      unread.pop_back();
      const bool recordWaits = u.record >= 0 && !st.records[static_cast<size_t>(u.record)].walked;
      const bool slotWaits = u.declared >= 0 && !st.declared[slotBase + static_cast<size_t>(u.declared)].walked;
      if (recordWaits || slotWaits) walkValue(u.record, u.declared);
    }
  };

  size_t guess = 0;
  auto handleMember = [&](const MemberSpan& member, int32_t d) __attribute__((noinline)) -> const char* {
    std::string_view name = member.name().raw;
    if (member.escaped) {
      st.names.emplace_back();
      syntax::appendUnescaped(name, st.names.back());
      name = st.names.back();
      d = declared != 0 ? declaredIndex(s, plan, name, guess) : -1;
    }
    if (d >= 0) guess = static_cast<size_t>(d) + 1;

    // The member's record and slot, or new ones.
    bool repeat = false;
    int32_t rec = -1;
    if (d >= 0) {
      const int32_t previous = st.declared[slotBase + static_cast<size_t>(d)].state;
      repeat = previous != kAbsent;
      if (previous >= 0) rec = previous;
    } else if (tracks) {
      rec = findRecord(name);
      repeat = rec >= 0;
    }
    if (!repeat && d < 0 && !plan.requiredUndeclared.empty()) {
      const int32_t required = plan.requiredUndeclaredIndex(name);
      if (required >= 0) requiredSeen[static_cast<size_t>(required)] = 1;
    }
    const bool needsRecord = tracks && (plan.recordsEveryMember || d < 0 || !s.patternProperties.empty());
    if (needsRecord && rec < 0) rec = addRecord(name, member.escaped, d);

    // A name seen before: what its earlier value gave no longer holds.
    if (repeat) {
      if (rec >= 0) {
        MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
        if constexpr (kIsProbe<Out>) {
          if (r.walked && r.byPattern.failed) --failures;
        }
        drop(r.byPattern);
        r.byPattern = base;
        r.matched = false;
        r.walked = false;
      }
      if (d >= 0) {
        DeclaredSlot<Out>& slot = st.declared[slotBase + static_cast<size_t>(d)];
        if constexpr (kIsProbe<Out>) {
          if (slot.walked && slot.walk.failed) --failures;
        }
        drop(slot.walk);
        slot.walked = false;
      }
    }
    if (rec >= 0) {
      MemberRecord<Out>& r = st.records[static_cast<size_t>(rec)];
      r.key = member.key;
      r.value = member.value;
    }
    if (d >= 0) {
      DeclaredSlot<Out>& slot = st.declared[slotBase + static_cast<size_t>(d)];
      slot.state = rec >= 0 ? rec : kPresent;
      slot.value = member.value;
    }

    // propertyNames: the name, as a string value of its own at the object's
    // path; once per distinct name.
    if (s.propertyNames != nullptr && !repeat && rec >= 0 && !stop_) {
      Out sub = sublist(st.records[static_cast<size_t>(rec)].byName, 1);
      visitChild(*s.propertyNames, member.key, p, sub);
      MemberRecord<Out>& named = st.records[static_cast<size_t>(rec)];
      if (!isValid(sub)) {
        const std::string_view shown = member.escaped ? keep(name) : name;
        record(named.byName, report::Kind::kInvalidPropertyName, p, member.key,
               [&](report::Details& details) { details.add("property", shown); });
        merge(named.byName, sub);
        failedForGood = true;
      } else {
        drop(sub);
      }
    }

    const char* valueEnd = member.valueEnd;
    if (rec >= 0 || d >= 0) {
      bool later = false;
      if constexpr (kIsProbe<Out>) later = failures != 0 || failedForGood;
      if (later) {
        unread.push_back({rec, d});
      } else if (const char* e = walkValue(rec, d); e != nullptr) {
        valueEnd = e;
      }
      if constexpr (kIsProbe<Out>) {
        if (repeat) readUnread();
      }
    }
    if (stop_) return nullptr;
    if (valueEnd == nullptr) valueEnd = endOf(member.value);
    advanceTo(valueEnd);
    return valueEnd;
  };
  // Declared members met for the first time that need no record, and
  // undeclared ones that no member check reads: the common cases, read here
  // without the bookkeeping above.
  const bool declaredNeedRecords = tracks && (plan.recordsEveryMember || !s.patternProperties.empty());
  const char* end = forEachMember(v, [&](const MemberSpan& span) -> const char* {
    if (stop_) return nullptr;
    const int32_t d = declared != 0 && !span.escaped ? declaredIndex(s, plan, span.name().raw, guess) : -1;
    if (d < 0) {
      if (tracks || span.escaped) return handleMember(span, d);
      if (!plan.requiredUndeclared.empty()) {
        const int32_t required = plan.requiredUndeclaredIndex(span.name().raw);
        if (required >= 0) requiredSeen[static_cast<size_t>(required)] = 1;
      }
      return span.valueEnd != nullptr ? span.valueEnd : endOf(span.value);
    }
    DeclaredSlot<Out>& slot = st.declared[slotBase + static_cast<size_t>(d)];
    if (declaredNeedRecords || slot.state != kAbsent) return handleMember(span, d);
    if constexpr (kIsProbe<Out>) {
      if (failures != 0 || failedForGood) return handleMember(span, d);
    }
    guess = static_cast<size_t>(d) + 1;
    slot.state = kPresent;
    slot.value = span.value;
    slot.walked = true;
    FieldPath memberPath(p, s.properties[static_cast<size_t>(d)].name);
    Out sub = sublist(base);
    const char* valueEnd = visitChild(*s.properties[static_cast<size_t>(d)].node, span.value, memberPath, sub);
    st.declared[slotBase + static_cast<size_t>(d)].walk = sub;
    if constexpr (kIsProbe<Out>) {
      if (sub.failed) ++failures;
    }
    if (stop_) return nullptr;
    if (valueEnd == nullptr) valueEnd = span.valueEnd != nullptr ? span.valueEnd : endOf(span.value);
    advanceTo(valueEnd);
    return valueEnd;
  });
  // Stopped (a failure): what was found so far is still put in place below.
  if constexpr (kIsProbe<Out>) {
    // Values left unread, and failures for good whose record a later value
    // of the name emptied, count here.
    if (failures != 0 || failedForGood) out.failed = true;
  }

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

// Objects in the order of the checks, over the members as they hold (a
// repeated name keeps its first place and its last value): the member
// counts, required names, patterns and additionalProperties member by member,
// propertyNames, const and enum, then the declared members in the schema's
// order. Taken after a cycle was met in an object (see objectValue), and when
// the walk starts again to meet its entries in their final order: this costs
// a list of the members.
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
  if (stopped(out)) return end;
  for (const std::string_view name : s.required) {
    if (indexOf.contains(name)) {
      addScore(out, 1);
    } else {
      record(out, report::Kind::kRequired, p, v, [&](report::Details& d) { d.add("property", name); });
      if (stopped(out)) return end;
    }
  }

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
        if (stopped(out)) return end;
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
        if (stopped(out)) return end;
      } else if (additional == AdditionalKind::kSchema) {
        visitChild(*s.additionalProperties.node, member.value, memberPath, out);
        if (stopped(out)) return end;
      }
    }
  }

  if (s.propertyNames != nullptr) {
    for (const Member& member : members) {
      // The name is a string value of its own, at the object's path.
      if constexpr (kIsFull<Out>) {
        Full sub = sublist(out, 1);
        visitChild(*s.propertyNames, member.firstKey, p, sub);
        if (stop_) return nullptr;
        if (!isValid(sub)) {
          const std::string_view name = shown(member);
          record(out, report::Kind::kInvalidPropertyName, p, member.firstKey,
                 [&](report::Details& d) { d.add("property", name); });
          merge(out, sub);
        } else {
          drop(sub);
        }
        if (stopped(out)) return end;
      } else {
        visitChild(*s.propertyNames, member.firstKey, p, out);
        if (stopped(out)) return end;
      }
    }
  }
  addScore(out, 1);

  if (plan.hasConstOrEnum) {
    constAndEnum(s, v, end, p, out);
  } else {
    addScore(out, 1);
  }
  if (stopped(out)) return end;

  for (const compiler::DeclaredProperty& property : s.properties) {
    const auto at = indexOf.find(property.name);
    if (at == indexOf.end()) continue;
    const Member& member = members[at->second];
    FieldPath memberPath(p, member.name);
    visitChild(*property.node, member.value, memberPath, out);
    if (stopped(out)) return end;
  }
  return end;
}

#define VMFV_OBJECTS_INSTANTIATE(Out)                                                          \
  template void Walker::dependencies<Out>(const SchemaNode&, const char*, const FieldPath&,    \
                                          Out&);                                               \
  template const char* Walker::objectValue<Out>(const SchemaNode&, const char*,                \
                                                const FieldPath&, Out&);
VMFV_OBJECTS_INSTANTIATE(Probe)
VMFV_OBJECTS_INSTANTIATE(Tally)
VMFV_OBJECTS_INSTANTIATE(Full)
#undef VMFV_OBJECTS_INSTANTIATE

}  // namespace vmfv::validator::internal
