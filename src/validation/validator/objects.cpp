// Objects: one reading of the members serves the object's stage of the
// keyword table, const and enum, and the declared members; and the members'
// names for "dependencies".
//
// The members are read once, in the order of the text, into records: one
// per distinct name (where a member check or a count needs it) and one slot
// per declared member. A name that comes again takes back what its earlier
// value gave and keeps its first place. Then one function applies the checks
// in their order (ObjectReading::close): the object's stage, the member
// checks member by member (patternProperties and additionalProperties),
// propertyNames, const and enum, then the declared members in the schema's
// order. A value is walked as soon as it is read, and what it gives is held
// in its record or slot until close() puts it in place; except after a
// schema cycle and when the walk starts again to meet its entries in their
// final order (Walker::ordered_): then close() walks each value in its place.
//
// A probe has its answer at the first failure, but a later value under the
// same name can take that failure back: values after a failure are not read
// until one does (then they are, each once).
//
// Two shortcuts, for schemas whose objects read members only through
// "required", "properties" and "additionalProperties" false (most of a
// feed's objects), give the answers of the general reading (ObjectReading)
// with less bookkeeping:
//  - a probe whose declared members' schemas read their own value alone
//    (Walker::probeObject): the order of the values then cannot matter;
//  - a full walk (Walker::readSimpleObject), which keeps no record until a
//    name needs one (met again, in escapes, not allowed): an ObjectReading
//    then takes over what was walked, so no value is walked twice.
// A change to what the general reading does with a member is a change to
// these two as well; the case files and the reference walker hold all three
// to the same answers.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>

#include "syntax/scanner.h"
#include "validation/validator/internal/choices.h"
#include "validation/validator/internal/scratch.h"

namespace vmfv::validator::internal {

using AdditionalKind = compiler::Additional::Kind;

namespace {

// A declared member's slot: the index of its record, or one of these.
constexpr int32_t kAbsent = -1;
constexpr int32_t kPresent = -2;

// Member names differ mostly in length or first byte, and are short: names
// of up to 16 bytes are compared in two loads of each, which may overlap,
// without a call.
template <class Word>
inline Word loadAt(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
template <class Word>
inline bool sameEnds(const char* a, const char* b, size_t n) {
  return loadAt<Word>(a) == loadAt<Word>(b) && loadAt<Word>(a + n - sizeof(Word)) == loadAt<Word>(b + n - sizeof(Word));
}
[[gnu::always_inline]] inline bool sameName(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8) return n <= 16 ? sameEnds<uint64_t>(a.data(), b.data(), n) : std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 4) return sameEnds<uint32_t>(a.data(), b.data(), n);
  if (n == 0) return true;
  return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

// Index of the declared member `name` in s.properties, or -1. Documents tend
// to list their members in the order the schema declares them: the one after
// the last found is tried first, inline. Then a few are compared in turn, or
// many looked up in the plan's table.
int32_t lookUpDeclared(const compiler::SchemaNode& s, const NodePlan& plan, std::string_view name) {
  const size_t declared = s.properties.size();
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

[[gnu::always_inline]] inline int32_t declaredIndex(const compiler::SchemaNode& s, const NodePlan& plan,
                                                    std::string_view name, size_t guess) {
  if (guess < s.properties.size() && sameName(s.properties[guess].name, name)) return static_cast<int32_t>(guess);
  if ((plan.declaredBits & nameBit(name)) == 0) return -1;
  return lookUpDeclared(s, plan, name);
}

// Objects with up to this many records find a name among them by comparing;
// beyond, through a table, so that an object of any width is read in time
// linear in its members.
constexpr size_t kRecordsWithoutIndex = 8;

// The required names met by the one-pass readings (probeObject,
// readSimpleObject), kept as bits: a declared name by its member's bit, any
// other by its own bit in "required"; then laid out as the object stage's
// check reads them (Facts::requiredSeen).
class RequiredMet {
 public:
  static_assert(NodePlan::kQuickRequired <= 64 && NodePlan::kSimpleRequired <= 64, "one bit per required name");
  void declared(size_t d) { declared_ |= uint64_t{1} << d; }
  bool hasDeclared(size_t d) const { return (declared_ >> d & 1) != 0; }
  uint64_t declaredBits() const { return declared_; }
  void undeclared(const NodePlan& plan, std::string_view name) {
    if (plan.requiredUndeclared.empty()) return;
    const int32_t required = plan.requiredUndeclaredIndex(name);
    if (required >= 0) undeclared_ |= uint64_t{1} << required;
  }
  uint64_t undeclaredBits() const { return undeclared_; }
  const char* seen(const compiler::SchemaNode& s, const NodePlan& plan) {
    for (size_t i = 0; i < s.required.size(); ++i) {
      const int32_t d = plan.requiredDeclared[i];
      seen_[i] = static_cast<char>(d >= 0 ? declared_ >> d & 1 : undeclared_ >> i & 1);
    }
    return seen_.data();
  }

 private:
  uint64_t declared_ = 0;
  uint64_t undeclared_ = 0;
  std::array<char, 64> seen_;
};

}  // namespace

template <class Fn>
const char* Walker::forEachMember(const char* v, Fn&& fn) {
  ObjectLayout& slot = cache_.layoutSlot(v);
  if (slot.object == v) {
    // The callbacks read nested objects, which may take this slot over:
    // walk a copy of the places when that can happen.
    for (size_t i = 0; i < slot.members.size(); ++i) {
      if (slot.object != v) return readMembers(v, fn, i);
      const MemberSpan span = slot.members[i];
      if (fn(span) == nullptr) return nullptr;
    }
    return slot.object == v ? slot.end : endOf(v);
  }
  return readMembers(v, fn, 0);
}

// The same, reading the text; the first `skip` members are only stepped over.
template <class Fn>
const char* Walker::readMembers(const char* v, Fn&& fn, size_t skip) {
  std::vector<MemberSpan>& scratch = cache_.layoutScratch();
  const size_t base = scratch.size();
  struct Pop {
    std::vector<MemberSpan>& scratch;
    size_t base;
    ~Pop() { scratch.resize(base); }
  } pop{scratch, base};
  bool keep = true;
  document::MemberCursor members(text_, v);
  for (size_t index = 0; members.next(); ++index) {
    MemberSpan span;
    span.key = members.keyAt();
    span.value = members.value();
    span.nameLength = static_cast<uint32_t>(members.name().raw.size());
    span.escaped = members.name().escaped;
    const char* end = index < skip ? endOf(span.value) : fn(span);
    if (end == nullptr) return nullptr;
    members.finishValue(end);
    if (keep && scratch.size() - base == ReadCache::kLayoutMembers) keep = false;
    if (keep) {
      span.valueEnd = end;
      scratch.push_back(span);
    }
  }
  if (!members.ok()) return malformed(), nullptr;
  const char* end = members.end();
  cache_.rememberEnd(v, end);
  if (keep) {
    ObjectLayout& slot = cache_.layoutSlot(v);
    slot.object = v;
    slot.end = end;
    slot.members.assign(scratch.begin() + static_cast<std::ptrdiff_t>(base), scratch.end());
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
        record(out, report::Kind::kDependencies, s, p, v, [&](report::Details& d) { d.add("dependency", name); });
        if (stopped(out)) return;
      }
    }
    if (stopped(out)) return;
  }
}

// One object being read: its records and slots on the walker's stacks, and
// what its members gave. Made by Walker::objectValue.
template <class Out>
class ObjectReading {
 public:
  ObjectReading(Walker& w, const SchemaNode& s, const char* v, const FieldPath& p, const Out& out, bool ordered);
  ~ObjectReading();
  ObjectReading(const ObjectReading&) = delete;
  ObjectReading& operator=(const ObjectReading&) = delete;

  // Reads every member; returns just past the object, or nullptr.
  const char* read();
  // One member, in the order of the text: what read() does with each.
  const char* onMember(const MemberSpan& span);
  // Takes over an object that Walker::readSimpleObject began: the declared
  // members in `present` (bit d) were met once each and walked into
  // lists[d] from values[d]; bit i of `undeclaredRequired` stands for a
  // required name met that is not declared. Nothing else was met: no
  // record is due.
  void adoptSimple(uint64_t present, Out* lists, const char* const* values, uint64_t undeclaredRequired,
                   size_t guess);
  // Puts everything in place, in the order of the checks; `end` is the
  // object's end.
  void close(const char* end, Out& out);

 private:
  const char* member(const MemberSpan& span, int32_t d);
  int32_t findRecord(std::string_view name) const;
  int32_t addRecord(std::string_view name, bool decoded, int32_t d);
  void indexRecord(size_t r);
  void forget(int32_t rec, int32_t d);
  const char* walkMember(int32_t rec, int32_t d);
  const char* walkMemberChecks(int32_t rec);
  const char* walkDeclared(int32_t d, const char* value);
  void walkName(int32_t rec, const char* key, std::string_view name, bool decoded);
  void readUnread();
  void putMembers(Out& out);

  Walker& w_;
  const SchemaNode& s_;
  const NodePlan& plan_;
  const char* v_;
  const FieldPath& p_;
  const bool ordered_;
  // Declared members need no record and are walked as they come.
  const bool declaredAtOnce_;
  ObjectStacks<Out>& st_;
  const size_t slotBase_, recordBase_, indexBase_, nameBase_, requiredBase_;
  // Every list of what the members give follows what `out` held when the
  // object began.
  const Out base_;
  size_t guess_ = 0;
  // Probes: how many of the values read so far fail (a later value under the
  // same name takes its failure back); a name that fails propertyNames or is
  // not allowed fails for good. Members left unread meanwhile wait here.
  size_t failures_ = 0;
  bool failedForGood_ = false;
  std::vector<std::pair<int32_t, int32_t>> unread_;
};

template <class Out>
ObjectReading<Out>::ObjectReading(Walker& w, const SchemaNode& s, const char* v, const FieldPath& p,
                                  const Out& out, bool ordered)
    : w_(w),
      s_(s),
      plan_(w.plans_[s.id]),
      v_(v),
      p_(p),
      ordered_(ordered),
      declaredAtOnce_(!ordered &&
                      !(plan_.tracksMembers && (plan_.recordsEveryMember || !s.patternProperties.empty()))),
      st_(w.scratch_->objects<Out>()),
      slotBase_(st_.declared.size()),
      recordBase_(st_.records.size()),
      indexBase_(st_.index.size()),
      nameBase_(st_.names.size()),
      requiredBase_(st_.requiredSeen.size()),
      base_(sublist(out)) {
  if (!s.properties.empty()) st_.declared.resize(slotBase_ + s.properties.size());
  if (!s.required.empty()) st_.requiredSeen.resize(requiredBase_ + s.required.size(), 0);
}

template <class Out>
ObjectReading<Out>::~ObjectReading() {
  if (st_.declared.size() != slotBase_) st_.declared.resize(slotBase_);
  if (st_.records.size() != recordBase_) st_.records.resize(recordBase_);
  if (st_.index.size() != indexBase_) st_.index.resize(indexBase_);
  if (st_.names.size() != nameBase_) st_.names.resize(nameBase_);
  if (st_.requiredSeen.size() != requiredBase_) st_.requiredSeen.resize(requiredBase_);
}

template <class Out>
int32_t ObjectReading<Out>::findRecord(std::string_view name) const {
  if (st_.records.size() - recordBase_ <= kRecordsWithoutIndex) {
    for (size_t i = recordBase_; i < st_.records.size(); ++i) {
      if (sameName(st_.records[i].name, name)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  const size_t mask = st_.index.size() - indexBase_ - 1;
  for (size_t at = std::hash<std::string_view>()(name) & mask;; at = (at + 1) & mask) {
    const int32_t r = st_.index[indexBase_ + at];
    if (r < 0) return -1;
    if (sameName(st_.records[recordBase_ + static_cast<size_t>(r)].name, name)) {
      return static_cast<int32_t>(recordBase_) + r;
    }
  }
}

template <class Out>
void ObjectReading<Out>::indexRecord(size_t r) {
  const size_t mask = st_.index.size() - indexBase_ - 1;
  size_t at = std::hash<std::string_view>()(st_.records[r].name) & mask;
  while (st_.index[indexBase_ + at] >= 0) at = (at + 1) & mask;
  st_.index[indexBase_ + at] = static_cast<int32_t>(r - recordBase_);
}

template <class Out>
int32_t ObjectReading<Out>::addRecord(std::string_view name, bool decoded, int32_t d) {
  MemberRecord<Out>& r = st_.records.emplace_back();
  r.name = name;
  r.decoded = decoded;
  r.declared = d;
  r.byPattern = base_;
  r.byName = base_;
  const size_t records = st_.records.size() - recordBase_;
  if (records > kRecordsWithoutIndex) {
    // The table is at most half full; nested objects have given theirs
    // back, so this object's is the last on the stack and may grow.
    const size_t size = st_.index.size() - indexBase_;
    if (records * 2 > size) {
      st_.index.resize(indexBase_);
      st_.index.resize(indexBase_ + std::max<size_t>(64, size * 2), -1);
      for (size_t i = recordBase_; i < st_.records.size(); ++i) indexRecord(i);
    } else {
      indexRecord(st_.records.size() - 1);
    }
  }
  return static_cast<int32_t>(st_.records.size() - 1);
}

template <class Out>
inline const char* ObjectReading<Out>::read() {
  return w_.forEachMember(v_, [this](const MemberSpan& span) -> const char* { return onMember(span); });
}

template <class Out>
inline const char* ObjectReading<Out>::onMember(const MemberSpan& span) {
  if (w_.stop_) return nullptr;
  const size_t declared = s_.properties.size();
  const int32_t d = declared != 0 && !span.escaped ? declaredIndex(s_, plan_, span.name().raw, guess_) : -1;
  // The common cases first, without the bookkeeping of member(): a member
  // that nothing reads but the required names, and a declared member met
  // for the first time that needs no record.
  if (d < 0 && !plan_.tracksMembers && !span.escaped && !ordered_) {
    if (!plan_.requiredUndeclared.empty()) {
      const int32_t required = plan_.requiredUndeclaredIndex(span.name().raw);
      if (required >= 0) st_.requiredSeen[requiredBase_ + static_cast<size_t>(required)] = 1;
    }
    return span.valueEnd != nullptr ? span.valueEnd : w_.endOf(span.value);
  }
  if (d >= 0 && declaredAtOnce_ && st_.declared[slotBase_ + static_cast<size_t>(d)].state == kAbsent &&
      (!kIsProbe<Out> || (failures_ == 0 && !failedForGood_))) {
    guess_ = static_cast<size_t>(d) + 1;
    DeclaredSlot<Out>& slot = st_.declared[slotBase_ + static_cast<size_t>(d)];
    slot.state = kPresent;
    slot.value = span.value;
    const char* end = walkDeclared(d, span.value);
    if (w_.stop_) return nullptr;
    if (end == nullptr) end = span.valueEnd != nullptr ? span.valueEnd : w_.endOf(span.value);
    w_.advanceTo(end);
    return end;
  }
  return member(span, d);
}

template <class Out>
void ObjectReading<Out>::adoptSimple(uint64_t present, Out* lists, const char* const* values,
                                     uint64_t undeclaredRequired, size_t guess) {
  for (uint64_t bits = present; bits != 0; bits &= bits - 1) {
    const auto d = static_cast<size_t>(__builtin_ctzll(bits));
    DeclaredSlot<Out>& slot = st_.declared[slotBase_ + d];
    slot.state = kPresent;
    slot.walked = true;
    slot.value = values[d];
    slot.walk = lists[d];
  }
  for (const auto& [name, index] : plan_.requiredUndeclared) {
    if ((undeclaredRequired >> index & 1) != 0) st_.requiredSeen[requiredBase_ + index] = 1;
  }
  guess_ = guess;
}

// Every other member: its record and slot, found or made; a name seen before
// takes back what its earlier value gave; then its value is walked, or left
// for later (ordered readings, probes that failed already).
template <class Out>
const char* ObjectReading<Out>::member(const MemberSpan& span, int32_t d) {
  std::string_view name = span.name().raw;
  if (span.escaped) {
    st_.names.emplace_back();
    syntax::appendUnescaped(name, st_.names.back());
    name = st_.names.back();
    d = s_.properties.empty() ? -1 : declaredIndex(s_, plan_, name, guess_);
  }
  if (d >= 0) guess_ = static_cast<size_t>(d) + 1;
  const bool tracks = plan_.tracksMembers || ordered_;
  int32_t rec = -1;
  bool repeat = false;
  if (d >= 0) {
    const int32_t previous = st_.declared[slotBase_ + static_cast<size_t>(d)].state;
    repeat = previous != kAbsent;
    if (previous >= 0) rec = previous;
  } else if (tracks) {
    rec = findRecord(name);
    repeat = rec >= 0;
  }
  if (!repeat && d < 0 && !plan_.requiredUndeclared.empty()) {
    const int32_t required = plan_.requiredUndeclaredIndex(name);
    if (required >= 0) st_.requiredSeen[requiredBase_ + static_cast<size_t>(required)] = 1;
  }
  const bool needsRecord =
      tracks && (ordered_ || plan_.recordsEveryMember || d < 0 || !s_.patternProperties.empty());
  if (needsRecord && rec < 0) rec = addRecord(name, span.escaped, d);
  if (repeat) forget(rec, d);
  if (rec >= 0) {
    MemberRecord<Out>& r = st_.records[static_cast<size_t>(rec)];
    if (!repeat) r.firstKey = span.key;
    r.key = span.key;
    r.value = span.value;
  }
  if (d >= 0) {
    DeclaredSlot<Out>& slot = st_.declared[slotBase_ + static_cast<size_t>(d)];
    slot.state = rec >= 0 ? rec : kPresent;
    slot.value = span.value;
  }
  if (ordered_) return w_.endOf(span.value);
  if (!repeat && rec >= 0 && s_.propertyNames != nullptr) walkName(rec, span.key, name, span.escaped);

  const char* end = span.valueEnd;
  bool later = false;
  if constexpr (kIsProbe<Out>) later = failures_ != 0 || failedForGood_;
  if (later) {
    unread_.emplace_back(rec, d);
  } else if (const char* e = walkMember(rec, d); e != nullptr) {
    end = e;
  }
  if constexpr (kIsProbe<Out>) {
    if (repeat) readUnread();
  }
  if (w_.stop_) return nullptr;
  if (end == nullptr) end = w_.endOf(span.value);
  w_.advanceTo(end);
  return end;
}

// A name seen before: what its earlier value gave no longer holds.
template <class Out>
void ObjectReading<Out>::forget(int32_t rec, int32_t d) {
  if (rec >= 0) {
    MemberRecord<Out>& r = st_.records[static_cast<size_t>(rec)];
    if constexpr (kIsProbe<Out>) {
      if (r.walked && r.byPattern.failed) --failures_;
    }
    w_.drop(r.byPattern);
    r.byPattern = base_;
    r.matched = false;
    r.walked = false;
  }
  if (d >= 0) {
    DeclaredSlot<Out>& slot = st_.declared[slotBase_ + static_cast<size_t>(d)];
    if constexpr (kIsProbe<Out>) {
      if (slot.walked && slot.walk.failed) --failures_;
    }
    w_.drop(slot.walk);
    slot.walked = false;
  }
}

// The latest value of a member against what applies to it by its name
// (walkMemberChecks) and against its declared schema. Returns its end when a
// walk went through it.
template <class Out>
const char* ObjectReading<Out>::walkMember(int32_t rec, int32_t d) {
  const char* valueEnd = rec >= 0 ? walkMemberChecks(rec) : nullptr;
  if (d >= 0 && !w_.stop_) {
    if (const char* e = walkDeclared(d, st_.declared[slotBase_ + static_cast<size_t>(d)].value)) valueEnd = e;
  }
  return valueEnd;
}

// The patterns that match the member's name, then additionalProperties for
// a member that no pattern matched and that is not declared.
template <class Out>
const char* ObjectReading<Out>::walkMemberChecks(int32_t rec) {
  const char* valueEnd = nullptr;
  MemberRecord<Out>& r = st_.records[static_cast<size_t>(rec)];
  const std::string_view name = r.name;
  const char* value = r.value;
  const char* key = r.key;
  const bool decoded = r.decoded;
  const bool declared = r.declared >= 0;
  r.walked = true;
  FieldPath memberPath(p_, name);
  bool matched = false;
  for (const compiler::PatternProperty& pattern : s_.patternProperties) {
    if (!pattern.regex->search(name)) continue;
    matched = true;
    Out sub = sublist(st_.records[static_cast<size_t>(rec)].byPattern);
    if (const char* e = w_.visitChild(*pattern.node, value, memberPath, sub)) valueEnd = e;
    MemberRecord<Out>& now = st_.records[static_cast<size_t>(rec)];
    w_.merge(now.byPattern, sub);
    if (w_.stop_ || w_.stopped(now.byPattern)) break;
  }
  st_.records[static_cast<size_t>(rec)].matched = matched;
  if (!matched && !declared && !w_.stop_) {
    const AdditionalKind additional = s_.additionalProperties.kind;
    if (additional == AdditionalKind::kFalse) {
      const std::string_view shown = decoded ? w_.entries_.keep(name) : name;
      w_.record(st_.records[static_cast<size_t>(rec)].byPattern, report::Kind::kAdditionalProperties, s_, p_, key,
                [&](report::Details& details) { details.add("property", shown); });
      failedForGood_ = true;
    } else if (additional == AdditionalKind::kSchema) {
      Out sub = sublist(st_.records[static_cast<size_t>(rec)].byPattern);
      if (const char* e = w_.visitChild(*s_.additionalProperties.node, value, memberPath, sub)) valueEnd = e;
      w_.merge(st_.records[static_cast<size_t>(rec)].byPattern, sub);
    }
  }
  if constexpr (kIsProbe<Out>) {
    if (st_.records[static_cast<size_t>(rec)].byPattern.failed) ++failures_;
  }
  return valueEnd;
}

template <class Out>
inline const char* ObjectReading<Out>::walkDeclared(int32_t d, const char* value) {
  st_.declared[slotBase_ + static_cast<size_t>(d)].walked = true;
  FieldPath memberPath(p_, s_.properties[static_cast<size_t>(d)].name);
  Out sub = sublist(base_);
  const char* end = w_.visitChild(*s_.properties[static_cast<size_t>(d)].node, value, memberPath, sub);
  st_.declared[slotBase_ + static_cast<size_t>(d)].walk = sub;
  if constexpr (kIsProbe<Out>) {
    if (sub.failed) ++failures_;
  }
  return end;
}

// propertyNames: the name, as a string value of its own at the object's
// path; once per distinct name.
template <class Out>
void ObjectReading<Out>::walkName(int32_t rec, const char* key, std::string_view name, bool decoded) {
  Out sub = sublist(st_.records[static_cast<size_t>(rec)].byName, 1);
  w_.visitChild(*s_.propertyNames, key, p_, sub);
  MemberRecord<Out>& named = st_.records[static_cast<size_t>(rec)];
  if (isValid(sub)) return w_.drop(sub);
  const std::string_view shown = decoded ? w_.entries_.keep(name) : name;
  w_.record(named.byName, report::Kind::kPropertyNames, s_, p_, key,
            [&](report::Details& details) { details.add("property", shown); });
  w_.merge(named.byName, sub);
  failedForGood_ = true;
}

// Probes: once no failure is left, the members left unread are read.
template <class Out>
void ObjectReading<Out>::readUnread() {
  while (!unread_.empty() && failures_ == 0 && !failedForGood_ && !w_.stop_) {
    const auto [rec, d] = unread_.back();
    unread_.pop_back();
    const bool recordWaits = rec >= 0 && !st_.records[static_cast<size_t>(rec)].walked;
    const bool slotWaits = d >= 0 && !st_.declared[slotBase_ + static_cast<size_t>(d)].walked;
    if (recordWaits || slotWaits) walkMember(rec, d);
  }
}

template <class Out>
inline void ObjectReading<Out>::close(const char* end, Out& out) {
  if constexpr (kIsProbe<Out>) {
    // Values left unread, and failures for good whose record a later value
    // of the name emptied, count here.
    if (failures_ != 0 || failedForGood_) out.failed = true;
  }
  // What the object's checks read: the distinct names (records are made
  // for every member when a count needs them) and which required names
  // are there.
  Facts facts;
  facts.at = v_;
  facts.end = end;
  facts.count = st_.records.size() - recordBase_;
  if (const size_t required = s_.required.size(); required != 0) {
    for (size_t i = 0; i < required; ++i) {
      const int32_t d = plan_.requiredDeclared[i];
      if (d >= 0) {
        st_.requiredSeen[requiredBase_ + i] = st_.declared[slotBase_ + static_cast<size_t>(d)].state != kAbsent;
      }
    }
    facts.requiredSeen = st_.requiredSeen.data() + requiredBase_;
  }
  if (!w_.stop_) w_.runStage(Stage::kObjects, s_, facts, p_, out);
  if (facts.count != 0) putMembers(out);
  if (!w_.stopped(out)) w_.runStage(Stage::kConstEnum, s_, facts, p_, out);
  // The declared members, in the schema's order.
  const size_t declared = s_.properties.size();
  for (size_t d = 0; d < declared; ++d) {
    DeclaredSlot<Out>& slot = st_.declared[slotBase_ + d];
    if (!ordered_) {
      w_.merge(out, slot.walk);
    } else if (slot.state != kAbsent && !w_.stopped(out)) {
      FieldPath memberPath(p_, s_.properties[d].name);
      w_.visitChild(*s_.properties[d].node, slot.value, memberPath, out);
    }
  }
}

// The member checks member by member, in the order names first came, then
// propertyNames: held since the reading, or (ordered) walked now.
template <class Out>
void ObjectReading<Out>::putMembers(Out& out) {
  for (size_t i = recordBase_; i < st_.records.size(); ++i) {
    if (ordered_ && !w_.stopped(out)) {
      st_.records[i].byPattern = sublist(out);
      walkMemberChecks(static_cast<int32_t>(i));
    }
    MemberRecord<Out>& r = st_.records[i];
    w_.merge(out, r.byPattern);
    if (r.matched) addScore(out, 1);
  }
  for (size_t i = recordBase_; i < st_.records.size(); ++i) {
    if (ordered_ && s_.propertyNames != nullptr && !w_.stopped(out)) {
      MemberRecord<Out>& r = st_.records[i];
      r.byName = sublist(out);
      walkName(static_cast<int32_t>(i), r.firstKey, r.name, r.decoded);
    }
    w_.merge(out, st_.records[i].byName);
  }
}

// Full walks of objects of simple schemas (NodePlan::simpleObject) go
// without an ObjectReading while the members are plain: each declared value
// is walked as it comes, as the general reading walks a name met for the
// first time, into a list of its own; close() then puts the object's stage,
// const and enum, and those lists in place. At the first member that is not
// plain (a name met again, a name in escapes, a name that is not allowed)
// an ObjectReading takes over what was found (adoptSimple) and reads the
// rest: the members before it are not read again.
const char* Walker::readSimpleObject(const SchemaNode& s, const char* v, const FieldPath& p, Full& out) {
  const NodePlan& plan = plans_[s.id];
  const size_t declared = s.properties.size();
  const bool noOthers = s.additionalProperties.kind == AdditionalKind::kFalse;
  SimpleSlots& slots = scratch_->simpleSlots;
  const size_t base = slots.top;
  slots.top += declared;
  if (slots.lists.size() < slots.top) {
    slots.lists.resize(slots.top);
    slots.values.resize(slots.top);
  }
  struct Pop {
    SimpleSlots& slots;
    size_t base;
    ~Pop() { slots.top = base; }
  } pop{slots, base};
  RequiredMet met;  // and the declared members walked, into slots.lists[base + d]
  size_t guess = 0;
  std::optional<ObjectReading<Full>> general;
  const char* end = forEachMember(v, [&](const MemberSpan& span) -> const char* {
    if (general) return general->onMember(span);
    if (stop_) return nullptr;
    const int32_t d = span.escaped ? -1 : declared != 0 ? declaredIndex(s, plan, span.name().raw, guess) : -1;
    if (span.escaped || (d >= 0 && met.hasDeclared(static_cast<size_t>(d))) || (d < 0 && noOthers)) {
      general.emplace(*this, s, v, p, out, false);
      general->adoptSimple(met.declaredBits(), slots.lists.data() + base, slots.values.data() + base,
                           met.undeclaredBits(), guess);
      return general->onMember(span);
    }
    if (d < 0) {
      met.undeclared(plan, span.name().raw);
      return span.valueEnd != nullptr ? span.valueEnd : endOf(span.value);
    }
    const auto i = static_cast<size_t>(d);
    guess = i + 1;
    met.declared(i);
    Full sub = sublist(out);
    FieldPath memberPath(p, s.properties[i].name);
    const char* valueEnd = visitChild(*s.properties[i].node, span.value, memberPath, sub);
    slots.lists[base + i] = sub;
    slots.values[base + i] = span.value;
    if (stop_) return nullptr;
    if (valueEnd == nullptr) valueEnd = span.valueEnd != nullptr ? span.valueEnd : endOf(span.value);
    advanceTo(valueEnd);
    return valueEnd;
  });
  if (general) {
    // As readObject: what was found is put in place, stopped or not.
    general->close(end, out);
    return stop_ ? nullptr : end;
  }
  Facts facts;
  facts.at = v;
  facts.end = end;
  facts.requiredSeen = met.seen(s, plan);
  if (!stop_) runStage(Stage::kObjects, s, facts, p, out);
  if (!stopped(out)) runStage(Stage::kConstEnum, s, facts, p, out);
  for (uint64_t bits = met.declaredBits(); bits != 0; bits &= bits - 1) {
    merge(out, slots.lists[base + __builtin_ctzll(bits)]);
  }
  return stop_ ? nullptr : end;
}

// A probe needs only the answer: with member schemas that read nothing but
// their own value, that is whether a name is not allowed, whether the
// object's stage passes, and whether the latest value of each declared name
// passes its schema. Each value is read as it comes (a later one under the
// same name replaces its answer), so one pass over the members serves,
// without an ObjectReading.
const char* Walker::probeObject(const SchemaNode& s, const char* v, const FieldPath& p, Probe& out) {
  const NodePlan& plan = plans_[s.id];
  const size_t declared = s.properties.size();
  const bool noOthers = s.additionalProperties.kind == AdditionalKind::kFalse;
  RequiredMet met;      // and the declared members met
  uint64_t failed = 0;  // bit d: the latest value of declared member d failed
  bool other = false;           // a name that is not allowed
  size_t guess = 0;
  const char* end = forEachMember(v, [&](const MemberSpan& span) -> const char* {
    std::string_view name = span.name().raw;
    if (span.escaped) {
      scratch_->decoded.clear();
      syntax::appendUnescaped(name, scratch_->decoded);
      name = scratch_->decoded;
    }
    const int32_t d = declared != 0 ? declaredIndex(s, plan, name, span.escaped ? 0 : guess) : -1;
    const char* valueEnd = nullptr;
    if (d >= 0) {
      const auto i = static_cast<size_t>(d);
      guess = i + 1;
      met.declared(i);
      if (!other) {
        FieldPath memberPath(p, s.properties[i].name);
        Probe sub;
        valueEnd = visitChild(*s.properties[i].node, span.value, memberPath, sub);
        if (stop_) return nullptr;
        failed = sub.failed ? failed | uint64_t{1} << i : failed & ~(uint64_t{1} << i);
      }
    } else {
      other = other || noOthers;
      met.undeclared(plan, name);
    }
    if (valueEnd == nullptr) valueEnd = span.valueEnd != nullptr ? span.valueEnd : endOf(span.value);
    advanceTo(valueEnd);
    return valueEnd;
  });
  if (end == nullptr) return nullptr;
  if (other) out.failed = true;
  // The object's stage ("required") as the table checks it.
  Facts facts;
  facts.at = v;
  facts.end = end;
  facts.requiredSeen = met.seen(s, plan);
  runStage(Stage::kObjects, s, facts, p, out);
  if (failed != 0) out.failed = true;
  return end;
}

template <class Out>
const char* Walker::objectValue(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const NodePlan& plan = plans_[s.id];
  if constexpr (kIsProbe<Out>) {
    if (plan.quickProbe && !ordered_) return probeObject(s, v, p, out);
  }
  if (plan.stage(Stage::kObjects) == 0 && plan.stage(Stage::kMembers) == 0) {
    // Nothing reads the members: only the stage's score, then const and enum.
    addScore(out, 1);
    Facts facts;
    facts.at = v;
    if (plan.stage(Stage::kConstEnum) != 0 && (facts.end = endOf(v)) == nullptr) return nullptr;
    runStage(Stage::kConstEnum, s, facts, p, out);
    return facts.end;
  }
  Out found = sublist(out);
  const char* end;
  if constexpr (kIsFull<Out>) {
    end = plan.simpleObject && !ordered_ ? readSimpleObject(s, v, p, found) : readObject(s, v, p, found, ordered_);
  } else {
    end = readObject(s, v, p, found, ordered_);
  }
  if (stop_ && cycleFailure_ && !ordered_) {
    // A cycle met while the members were read in the order of the text.
    // Whether it is met at all, and which one first, depends on the order
    // of the checks (a probe stops at its first failure) and on which value
    // of a repeated name holds: read the object again in the order of the
    // checks, over its members as they hold; what that meets is the answer.
    drop(found);
    failure_.clear();
    cycleFailure_ = false;
    stop_ = false;
    FlagScope ordered(ordered_);
    found = sublist(out);
    end = readObject(s, v, p, found, true);
  }
  merge(out, found);
  return end;
}

template <class Out>
const char* Walker::readObject(const SchemaNode& s, const char* v, const FieldPath& p, Out& out, bool ordered) {
  ObjectReading<Out> reading(*this, s, v, p, out, ordered);
  const char* end = reading.read();
  if (ordered && end == nullptr) return nullptr;
  // Stopped (a failure): what was found so far is still put in place.
  if (ordered) cache_.rememberEnd(v, end);
  reading.close(end, out);
  return stop_ ? nullptr : end;
}

#define VMFV_OBJECTS_INSTANTIATE(Out)                                                                  \
  template void Walker::dependencies<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);     \
  template const char* Walker::objectValue<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);
VMFV_OBJECTS_INSTANTIATE(Probe)
VMFV_OBJECTS_INSTANTIATE(Tally)
VMFV_OBJECTS_INSTANTIATE(Full)
#undef VMFV_OBJECTS_INSTANTIATE

}  // namespace vmfv::validator::internal
