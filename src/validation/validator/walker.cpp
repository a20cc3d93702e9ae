// The per-value procedure, the combining keywords, const and enum, what is
// remembered, and the detection of schema cycles. The checks by value kind
// are in by_kind.cpp.
#include "validation/validator/internal/walker.h"

#include <algorithm>
#include <utility>

#include "support/platform/large_stack.h"
#include "syntax/scanner.h"
#include "validation/document/canonical_text.h"

namespace vmfv::validator::internal {

using document::ValueKind;

namespace {

std::string_view kindName(ValueKind kind, std::string_view number) {
  switch (kind) {
    case ValueKind::kNull: return "null";
    case ValueKind::kBoolean: return "boolean";
    case ValueKind::kString: return "string";
    case ValueKind::kArray: return "array";
    case ValueKind::kObject: return "object";
    case ValueKind::kNumber: return isWholeNumber(number) ? "integer" : "number";
    case ValueKind::kInvalid: break;
  }
  return "null";
}

inline bool fitsType(uint8_t mask, ValueKind kind, std::string_view number) {
  switch (kind) {
    case ValueKind::kNull: return mask & compiler::kTypeNull;
    case ValueKind::kBoolean: return mask & compiler::kTypeBoolean;
    case ValueKind::kString: return mask & compiler::kTypeString;
    case ValueKind::kArray: return mask & compiler::kTypeArray;
    case ValueKind::kObject: return mask & compiler::kTypeObject;
    case ValueKind::kNumber:
      if (mask & compiler::kTypeNumber) return true;
      return (mask & compiler::kTypeInteger) && isWholeNumber(number);
    case ValueKind::kInvalid: break;
  }
  return false;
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

// The second walker of a split array, and its part of the work.
struct Walker::Split {
  std::unique_ptr<Walker> helper;
  std::unique_ptr<platform::LargeStackThread> thread;
};

Walker::Walker(const TextReader& text, size_t nodeCount, WalkLimits limits, const Bytes* pages,
               const syntax::ElementMarks* marks)
    : text_(text),
      limits_(limits),
      bytes_(pages),
      pages_(pages != nullptr ? std::make_unique<PageWindow>(*pages) : nullptr),
      marks_(marks != nullptr && !marks->empty() ? marks : nullptr),
      nodeCount_(nodeCount),
      memo_(kMemoSlots),
      layouts_(kLayoutSlots) {}

Walker::~Walker() = default;

report::ValidationResult Walker::validateRoot(const SchemaNode& root, size_t stackBytes) {
  setStackRoom(stackBytes);
  planStore_ = std::make_shared<const std::vector<NodePlan>>(buildPlans(root, nodeCount_));
  plans_ = planStore_->data();
  report::ValidationResult result;
  const char* v = text_.firstValue();
  if (v == nullptr) {
    malformed();
    return result;
  }
  FieldPath rootPath;
  Full full;
  visitChild(root, v, rootPath, full);
  if (reorder_ && failure_.empty() && !changedText_) {
    // More was held than the ceilings allow: start again with every object
    // read in the order of its checks, where entries come in their final
    // order and the ceilings refuse all that cannot be listed.
    drop(full);
    entries_.clear();
    freeEntries_ = Full::kNone;
    liveEntries_ = 0;
    liveBytes_ = 0;
    kept_.clear();
    reorder_ = false;
    stop_ = false;
    ordered_ = true;
    visitChild(root, v, rootPath, full);
  }

  // The first entries of the list, up to the ceilings; the first one
  // whatever its size.
  result.reserve(std::min(full.count, limits_.maxViolations));
  size_t bytes = 0;
  bool cut = full.full;
  for (size_t i = full.head; i != Full::kNone; i = entries_[i].next) {
    const Entry& entry = entries_[i];
    if (result.errors().size() == limits_.maxViolations ||
        (bytes != 0 && bytes + entry.bytes > limits_.maxReportBytes)) {
      cut = true;
      break;
    }
    bytes += entry.bytes;
    result.add(std::move(entries_[i].error));
  }
  // At the byte limit, all that is known is that one more exists.
  if (cut) {
    const size_t listed = result.errors().size();
    result.markStoppedAt(listed == limits_.maxViolations ? limits_.maxViolations : listed);
  }
  entries_.clear();
  freeEntries_ = Full::kNone;
  return result;
}

void Walker::setStackRoom(size_t bytes) {
  // Room for the deepest frame below the last check: the checks of one
  // value (pattern searches, exact arithmetic) and the system's own.
  constexpr size_t kReserve = size_t{4} << 20;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const size_t room = bytes > 2 * kReserve ? bytes - kReserve : bytes / 2;
  stackLimit_ = reinterpret_cast<uintptr_t>(here) > room ? here - room : nullptr;
}

void Walker::tooDeep(const FieldPath& p) {
  if (failure_.empty() && !changedText_) {
    // The path of a value this deep is long; its end tells where.
    std::string at = p.text();
    constexpr size_t kShown = 120;
    if (at.size() > kShown) {
      const size_t from = at.find('.', at.size() - kShown);
      at = "..." + at.substr(from == std::string::npos ? at.size() - kShown : from);
    }
    failure_ = "too deep: the schemas that apply to the value at " + at +
               " nest further than the walk can follow";
  }
  stop_ = true;
}

void Walker::malformed() {
  if (failure_.empty()) changedText_ = true;
  stop_ = true;
}

std::string_view Walker::keep(std::string_view text) { return kept_.emplace_back(text); }

// --- recording ---------------------------------------------------------

void Walker::append(Full& out, report::Kind kind, const FieldPath& p, const char* at,
                    const report::Details& details) {
  report::ResultError error = report::resultError(kind, p, details);
  error.offset = static_cast<int64_t>(text_.offsetOf(at));
  const size_t bytes = error.lineSize();
  adopt(out, std::move(error), bytes);
}

void Walker::adopt(Full& out, report::ResultError&& error, size_t bytes) {
  if (out.full || out.ahead + out.count >= limits_.maxViolations) {
    out.full = true;
    return;
  }
  const size_t before = out.aheadBytes + out.bytes;
  if (before != 0 && before + bytes > limits_.maxReportBytes) {
    out.full = true;
    return;
  }
  size_t index = freeEntries_;
  if (index != Full::kNone) {
    freeEntries_ = entries_[index].next;
    entries_[index] = Entry{std::move(error), Full::kNone, bytes};
  } else {
    index = entries_.size();
    entries_.push_back(Entry{std::move(error), Full::kNone, bytes});
  }
  if (out.tail == Full::kNone) {
    out.head = index;
  } else {
    entries_[out.tail].next = index;
  }
  out.tail = index;
  ++out.count;
  out.bytes += bytes;
  ++liveEntries_;
  liveBytes_ += bytes;
  // Lists of one object's members, each within the ceilings, may hold more
  // together; past a margin, the walk starts again in the order of the
  // checks, which holds no more than the ceilings.
  constexpr size_t kMarginEntries = 65536;
  constexpr size_t kMarginBytes = size_t{16} << 20;
  if (!ordered_ && (liveEntries_ > limits_.maxViolations + kMarginEntries ||
                    liveBytes_ > limits_.maxReportBytes + kMarginBytes)) {
    reorder_ = true;
    stop_ = true;
  }
}

// --- values ------------------------------------------------------------

const char* Walker::endOf(const char* v) {
  const ValueKind kind = document::kindAt(*v);
  if (kind == ValueKind::kArray || kind == ValueKind::kObject) {
    const KnownEnd& known = ends_[endSlot(v)];
    if (known.value == v) return known.end;
  } else if (kind == ValueKind::kString) {
    document::RawString ignored;
    const char* end = text_.stringEnd(v, ignored);
    if (end == nullptr) malformed();
    return end;
  } else if (kind == ValueKind::kNumber) {
    const std::string_view number = text_.number(v);
    if (number.empty()) malformed();
    return number.empty() ? nullptr : v + number.size();
  }
  const char* end = text_.valueEnd(v);
  if (end == nullptr) {
    malformed();
    return nullptr;
  }
  if (kind == ValueKind::kArray || kind == ValueKind::kObject) rememberEnd(v, end);
  return end;
}


Walker::Memo& Walker::memoSlot(const SchemaNode& node, const char* v) {
  uint64_t h = (static_cast<uint64_t>(node.id) * 0x9E3779B97F4A7C15ULL) ^
               (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)) * 0xC2B2AE3D27D4EB4FULL);
  h ^= h >> 29;
  return memo_[h & (kMemoSlots - 1)];
}

template <class Out>
const char* Walker::visit(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if (stopped(out) || !stackLeft(p)) return nullptr;
  if (s.hasVerdict) {
    if (!s.verdict) record(out, report::Kind::kFalse, p, v);
    return nullptr;
  }
  if (s.ref != nullptr) {
    if (const SchemaNode* direct = plans_[s.id].direct) return visit(*direct, v, p, out);
    // Only referring nodes go on the chain: every other link between the
    // nodes of one value (alternatives, conditions, dependencies) follows
    // the nesting of the schema text, which cannot loop, so any cycle passes
    // through a reference and is caught there within one round.
    const bool watch = plans_[s.id].watchCycles;
    if (watch && !enter(s, p)) return nullptr;
    const char* end = plans_[s.ref->id].remember ? visitReferenced(*s.ref, v, p, out)
                                                  : visit(*s.ref, v, p, out);
    if (watch) leave();
    return end;
  }

  const ValueKind kind = document::kindAt(*v);
  std::string_view number;
  if (kind == ValueKind::kNumber) {
    number = text_.number(v);
    if (number.empty()) {
      malformed();
      return nullptr;
    }
  } else if (kind == ValueKind::kInvalid) {
    malformed();
    return nullptr;
  }
  if (s.hasType && !fitsType(s.typeMask, kind, number)) {
    record(out, report::Kind::kInvalidType, p, v, [&](report::Details& d) {
      d.add("expected", std::string_view(s.typeListText));
      d.add("given", kindName(kind, number));
    });
    return kind == ValueKind::kNumber ? v + number.size() : nullptr;
  }

  const NodePlan& plan = plans_[s.id];
  if (plan.hasCombinators) {
    combinators(s, v, p, out);
    if (stopped(out)) return nullptr;
  } else {
    addScore(out, 1);
  }
  // The const and enum group: most nodes have neither keyword and only score.
  auto constEnum = [&](const char* end) {
    if (plan.hasConstOrEnum) {
      constAndEnum(s, v, end, p, out);
    } else {
      addScore(out, 1);
    }
  };

  const char* end = nullptr;
  switch (kind) {
    case ValueKind::kNull:
    case ValueKind::kBoolean:
      end = text_.valueEnd(v);
      if (end == nullptr) {
        malformed();
        return nullptr;
      }
      constEnum(end);
      break;
    case ValueKind::kNumber:
      end = v + number.size();
      numberChecks(s, number, v, p, out);
      if (stopped(out)) return nullptr;
      constEnum(end);
      break;
    case ValueKind::kString: {
      document::RawString raw;
      end = text_.stringEnd(v, raw);
      if (end == nullptr) {
        malformed();
        return nullptr;
      }
      constEnum(end);
      if (stopped(out)) return nullptr;
      if (s.minLength || s.maxLength || s.pattern != nullptr || s.format.has_value()) {
        stringChecks(s, document::decodeString(raw, stringScratch_), v, p, out);
      } else {
        addScore(out, 1);
      }
      break;
    }
    case ValueKind::kArray:
      end = arrayChecks(s, v, p, out);
      if (stopped(out)) return nullptr;
      constEnum(end);
      break;
    case ValueKind::kObject:
      end = objectValue(s, v, p, out);
      break;
    case ValueKind::kInvalid: break;
  }
  addScore(out, 1);
  return end;
}

// Values of the document are named by their place in the text. Whether the
// pair is met again in a probe, a tally or a full walk, its verdict and score
// are the same; only full walks of failing pairs must be repeated for their
// entries.
template <class Out>
const char* Walker::visitReferenced(const SchemaNode& target, const char* v, const FieldPath& p,
                                    Out& out) {
  {
    const Memo& known = memoSlot(target, v);
    if (known.node == target.id && known.value == v) {
      if constexpr (kIsTally<Out>) {
        if (known.hasTally) {
          addClamped(out.count, known.count);
          addClamped(out.score, known.score);
          return known.end;
        }
      } else if (known.probeFailed >= 0) {
        // A full walk of a pair known to pass finds nothing; one of a pair
        // known to fail is walked for its entries.
        if constexpr (kIsProbe<Out>) {
          if (known.probeFailed != 0) out.failed = true;
          return known.end;
        } else if (known.probeFailed == 0) {
          return known.end;
        }
      }
    }
  }
  Out sub = sublist(out);
  const char* end = visit(target, v, p, sub);
  if (!stop_) {
    // The table may have been written by the walk: look the slot up again.
    Memo& slot = memoSlot(target, v);
    if (slot.node != target.id || slot.value != v) {
      slot = Memo{};
      slot.node = target.id;
      slot.value = v;
    }
    if (end != nullptr) slot.end = end;
    if constexpr (kIsTally<Out>) {
      if (sub.count <= UINT32_MAX && sub.score >= INT32_MIN && sub.score <= INT32_MAX) {
        slot.hasTally = true;
        slot.count = static_cast<uint32_t>(sub.count);
        slot.score = static_cast<int32_t>(sub.score);
      }
      slot.probeFailed = sub.count == 0 ? 0 : 1;
    } else {
      slot.probeFailed = isValid(sub) ? 0 : 1;
    }
  }
  merge(out, sub);
  return end;
}

// --- halves of large arrays ---------------------------------------------

// Only full walks split, and one array at a time: the helper then has the
// other core to itself. The second half begins at the mark nearest the
// middle of the array's text.
uint64_t Walker::splitItems(const SchemaNode& items, const char* v, const FieldPath& p, const Full& out) {
  if (marks_ == nullptr || (split_ != nullptr && split_->thread != nullptr) || stop_) return SIZE_MAX;
  const syntax::ArrayMarks* array = marks_->find(text_.offsetOf(v));
  if (array == nullptr || array->marks.empty()) return SIZE_MAX;
  const uint64_t middle = array->open + (array->close - array->open) / 2;
  const syntax::ElementMark* best = &array->marks.front();
  for (const syntax::ElementMark& mark : array->marks) {
    if (mark.comma <= middle) best = &mark;
  }
  if (best->comma >= text_.offsetOf(text_.end())) return SIZE_MAX;
  if (split_ == nullptr) split_ = std::make_unique<Split>();
  Split& split = *split_;
  if (split.helper == nullptr) {
    split.helper = std::make_unique<Walker>(text_, nodeCount_, limits_, nullptr, nullptr);
    split.helper->planStore_ = planStore_;
    split.helper->plans_ = plans_;
  }
  Walker& helper = *split.helper;
  if (bytes_ != nullptr) helper.pages_ = std::make_unique<PageWindow>(*bytes_, best->comma);
  helper.liveEntries_ = 0;
  helper.liveBytes_ = 0;
  helper.reorder_ = false;
  helper.entries_.clear();
  helper.freeEntries_ = Full::kNone;
  helper.direct_ = direct_;
  helper.ordered_ = ordered_;
  const char* comma = text_.begin() + best->comma;
  split.thread = std::make_unique<platform::LargeStackThread>(
      kWalkStackBytes, [&helper, &items, comma, index = best->index, &p, before = sublist(out)] {
        helper.walkTail(items, comma, index, p, before);
      });
  return best->index;
}

void Walker::walkTail(const SchemaNode& items, const char* comma, uint64_t firstIndex,
                      const FieldPath& p, Full before) {
  setStackRoom(kWalkStackBytes);
  stop_ = false;
  Full found = before;
  uint64_t index = firstIndex;
  const char* arrayEnd = nullptr;
  // The mark says an element begins after this comma: in a text that changed
  // since, it may not.
  const char* q = *comma == ',' ? text_.skipWhitespace(comma + 1) : nullptr;
  tailStart_ = q;
  if (q == nullptr) malformed();
  while (!stop_) {
    if (q == text_.end()) {
      malformed();
      break;
    }
    FieldPath element(p, index);
    const char* e = visitChild(items, q, element, found);
    if (stop_ || (e == nullptr && (e = endOf(q)) == nullptr)) break;
    advanceTo(e);
    ++index;
    q = text_.skipWhitespace(e);
    if (q != text_.end() && *q == ',') {
      q = text_.skipWhitespace(q + 1);
    } else if (q != text_.end() && *q == ']') {
      arrayEnd = q + 1;
      break;
    } else {
      malformed();
    }
  }
  tailFound_ = found;
  tailCount_ = index;
  tailEnd_ = arrayEnd;
}

bool Walker::joinItems(Full& out, const char* at, uint64_t& count, const char*& end) {
  Split& split = *split_;
  split.thread->join();
  split.thread.reset();
  Walker& helper = *split.helper;
  if (at == nullptr) return false;  // this half ended first: nothing to join
  // A failure in the helper's half is the run's failure, unless this half
  // failed first (in the order of the text).
  if (!stop_ && helper.failed()) {
    failure_ = helper.failure_;
    changedText_ = helper.changedText_;
    cycleFailure_ = helper.cycleFailure_;
    cycleText_ = helper.cycleText_;
    stop_ = true;
    return false;
  }
  if (stop_) return false;
  if (helper.reorder_) {
    reorder_ = true;
    stop_ = true;
    return false;
  }
  // The halves meet only where this walker found the element at the split
  // index where the helper began; else the text is not the one whose marks
  // these are.
  if (at != helper.tailStart_ || helper.tailEnd_ == nullptr) {
    malformed();
    return false;
  }
  kept_.splice(kept_.end(), helper.kept_);
  for (size_t i = helper.tailFound_.head; i != Full::kNone && !out.full; i = helper.entries_[i].next) {
    adopt(out, std::move(helper.entries_[i].error), helper.entries_[i].bytes);
  }
  if (helper.tailFound_.full) out.full = true;
  count = helper.tailCount_;
  end = helper.tailEnd_;
  return true;
}

// --- combining keywords -------------------------------------------------

template <class Out>
void Walker::combinators(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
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
    if (stop_) return;
    if (!inner.failed) record(out, report::Kind::kNumberNot, p, v);
    if (stopped(out)) return;
  }
  if (!s.dependencies.empty() && document::kindAt(*v) == ValueKind::kObject) {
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
void Walker::anyOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if constexpr (!kIsProbe<Out>) {
    if (direct_ || s.anyOf.size() == 1) {
      return directChoice(
          s.anyOf.size(), false, report::Kind::kNumberAnyOf, p, v,
          [&](size_t i, auto& sub) { visit(*s.anyOf[i], v, p, sub); }, out);
    }
  }
  // Passing values are the common case: probe the alternatives first.
  for (const SchemaNode* alternative : s.anyOf) {
    Probe sub;
    visit(*alternative, v, p, sub);
    if (stop_ || !sub.failed) return;
  }
  if constexpr (std::is_same_v<Out, Probe>) {
    out.failed = true;
  } else {
    record(out, report::Kind::kNumberAnyOf, p, v);
    DirectScope direct(direct_);
    mergeBestFailing(
        s.anyOf.size(), [&](size_t i, auto& sub) { visit(*s.anyOf[i], v, p, sub); }, out);
  }
}

template <class Out>
void Walker::oneOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if constexpr (!kIsProbe<Out>) {
    if (direct_ || s.oneOf.size() == 1) {
      return directChoice(
          s.oneOf.size(), true, report::Kind::kNumberOneOf, p, v,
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
  if constexpr (std::is_same_v<Out, Probe>) {
    out.failed = true;
  } else {
    record(out, report::Kind::kNumberOneOf, p, v);
    if (passed == 0) {
      DirectScope direct(direct_);
      mergeBestFailing(
          s.oneOf.size(), [&](size_t i, auto& sub) { visit(*s.oneOf[i], v, p, sub); }, out);
    }
  }
}

template <class Out>
void Walker::allOf(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  // Every sub-result is merged at once, so walking straight into `out`
  // gives the same list and the same score.
  if constexpr (std::is_same_v<Out, Probe>) {
    for (const SchemaNode* alternative : s.allOf) {
      visit(*alternative, v, p, out);
      if (stopped(out)) return;
    }
  } else {
    const size_t before = out.count;
    for (const SchemaNode* alternative : s.allOf) {
      visit(*alternative, v, p, out);
      if (stop_) return;
    }
    if (out.count != before) record(out, report::Kind::kNumberAllOf, p, v);
  }
}

template <class Out>
void Walker::condition(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  Probe test;
  visit(*s.ifSchema, v, p, test);
  if (stop_) return;
  const SchemaNode* branch = test.failed ? s.elseSchema : s.thenSchema;
  if (branch == nullptr) return;
  const report::Kind kind =
      test.failed ? report::Kind::kConditionElse : report::Kind::kConditionThen;
  Out sub = sublist(out, 1);
  visit(*branch, v, p, sub);
  if (isValid(sub)) return;
  record(out, kind, p, v);
  merge(out, sub);
}

// --- const and enum -------------------------------------------------------

template <class Out>
void Walker::constAndEnum(const SchemaNode& s, const char* v, const char* end, const FieldPath& p,
                          Out& out) {
  if (!s.constText.has_value() && s.enumTexts.empty()) {
    addScore(out, 1);
    return;
  }
  // The value's canonical text, once for both keywords. A value without one
  // (a number beyond the range of a double) or longer than every stored text
  // equals none of them.
  bool hasText = false;
  const NodePlan& plan = plans_[s.id];
  const ValueKind kind = document::kindAt(*v);
  switch (kind) {
    case ValueKind::kArray:
    case ValueKind::kObject: {
      const document::CanonicalStatus status =
          document::writeCanonicalText(text_, v, canonical_, plan.longestText);
      if (status == document::CanonicalStatus::kMalformed) return malformed();
      hasText = status == document::CanonicalStatus::kOk;
      break;
    }
    case ValueKind::kString: {
      // A string equals a stored string exactly when their decoded texts
      // are equal: no canonical text needs writing.
      document::RawString raw;
      if (text_.stringEnd(v, raw) == nullptr) return malformed();
      const std::string_view decoded = document::decodeString(raw, stringScratch_);
      if (s.constText.has_value() &&
          (plan.constString.empty() || plan.constString[0] != decoded)) {
        record(out, report::Kind::kConst, p, v,
               [&](report::Details& d) { d.add("allowed", std::string_view(*s.constText)); });
        if (stopped(out)) return;
      }
      if (!s.enumTexts.empty()) {
        bool found = false;
        if (!plan.enumStringSet.empty()) {
          found = plan.enumStringSet.contains(decoded);
        } else {
          for (const std::string& text : plan.enumStrings) {
            if (text == decoded) {
              found = true;
              break;
            }
          }
        }
        if (!found) {
          record(out, report::Kind::kEnum, p, v, [&](report::Details& d) {
            d.add("allowed", report::JoinedTexts{std::span<const std::string>(s.enumTexts)});
          });
          if (stopped(out)) return;
        }
      }
      addScore(out, 1);
      return;
    }
    default:
      if (end == nullptr) return malformed();
      hasText = writeScalarCanonical(kind, std::string_view(v, static_cast<size_t>(end - v)),
                                     canonical_);
      break;
  }
  if (s.constText.has_value() && (!hasText || canonical_ != *s.constText)) {
    record(out, report::Kind::kConst, p, v,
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
      record(out, report::Kind::kEnum, p, v, [&](report::Details& d) {
        d.add("allowed", report::JoinedTexts{std::span<const std::string>(s.enumTexts)});
      });
      if (stopped(out)) return;
    }
  }
  addScore(out, 1);
}

// --- cycles ------------------------------------------------------------

bool Walker::enter(const SchemaNode& s, const FieldPath& p) {
  const size_t length = chain_.size() - segmentStart_;
  bool cycle = false;
  if (length <= kScanLimit) {
    for (size_t i = segmentStart_; i < chain_.size() && !cycle; ++i) cycle = chain_[i] == &s;
  } else {
    cycle = longChain_.contains({&s, segmentStart_});
  }
  if (cycle) {
    if (failure_.empty() && !changedText_) {
      failure_ = "schema cycle: the schema at " + nodeNameChain(s) +
                 " leads back to itself without consuming the value at " + p.text();
      cycleFailure_ = true;
      cycleText_ = std::make_shared<const std::string>(failure_);
    }
    stop_ = true;
    return false;
  }
  chain_.push_back(&s);
  // Invariant: a segment longer than kScanLimit has all its nodes in the set.
  if (length + 1 == kScanLimit + 1) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) longChain_.insert({chain_[i], segmentStart_});
  } else if (length + 1 > kScanLimit + 1) {
    longChain_.insert({&s, segmentStart_});
  }
  return true;
}

bool Walker::knownCycle(const SchemaNode& s, const char* v, uint32_t mode) {
  const auto known = cycles_.find(CycleKey{s.id, mode, v});
  if (known == cycles_.end()) return false;
  if (failure_.empty() && !changedText_) {
    failure_ = *known->second;
    cycleText_ = known->second;
    cycleFailure_ = true;
  }
  stop_ = true;
  return true;
}

void Walker::noteCycle(const SchemaNode& s, const char* v, uint32_t mode) {
  cycles_.try_emplace(CycleKey{s.id, mode, v}, cycleText_);
}

void Walker::leave() {
  const size_t length = chain_.size() - segmentStart_;
  if (length == kScanLimit + 1) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) longChain_.erase({chain_[i], segmentStart_});
  } else if (length > kScanLimit + 1) {
    longChain_.erase({chain_.back(), segmentStart_});
  }
  chain_.pop_back();
}


template const char* Walker::visit<Probe>(const SchemaNode&, const char*, const FieldPath&, Probe&);
template const char* Walker::visit<Tally>(const SchemaNode&, const char*, const FieldPath&, Tally&);
template const char* Walker::visit<Full>(const SchemaNode&, const char*, const FieldPath&, Full&);
template void Walker::constAndEnum<Probe>(const SchemaNode&, const char*, const char*, const FieldPath&, Probe&);
template void Walker::constAndEnum<Tally>(const SchemaNode&, const char*, const char*, const FieldPath&, Tally&);
template void Walker::constAndEnum<Full>(const SchemaNode&, const char*, const char*, const FieldPath&, Full&);

}  // namespace vmfv::validator::internal
