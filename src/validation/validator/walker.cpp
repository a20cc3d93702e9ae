// The per-value procedure: the boolean schema, the reference, the type, then
// the stages of the value's kind, each the rows of the keyword table; what is
// remembered per (node, value); the ceilings, the stack and schema cycles.
#include "validation/validator/internal/walker.h"

#include <algorithm>
#include <utility>

#include "validation/validator/internal/item_keys.h"
#include "validation/validator/internal/scratch.h"
#include "validation/validator/internal/split.h"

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

bool fitsType(uint8_t mask, ValueKind kind, std::string_view number) {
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

Walker::Walker(const WalkContext& context, size_t pageFloor)
    : context_(context),
      text_(context.text),
      plans_(context.plans),
      entries_(context.limits),
      pages_(context.pages != nullptr ? std::make_unique<PageWindow>(*context.pages, pageFloor) : nullptr),
      scratch_(std::make_unique<Scratch>()) {
  // Values the walk steps over without a look inside can be gigabytes long.
  text_ = context.text.followedBy(pages_.get());
}

Walker::~Walker() = default;

report::ValidationResult Walker::validateRoot(const SchemaNode& root, size_t stackBytes) {
  setStackRoom(stackBytes);
  const char* v = text_.firstValue();
  if (v == nullptr) {
    malformed();
    return {};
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
    reorder_ = false;
    stop_ = false;
    ordered_ = true;
    visitChild(root, v, rootPath, full);
  }
  return entries_.take(full);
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

void Walker::cycleAt(const SchemaNode& s, const FieldPath& p) {
  failWith(std::make_shared<const std::string>("schema cycle: the schema at " + nodeNameChain(s) +
                                               " leads back to itself without consuming the value at " +
                                               p.text()));
}

void Walker::failWith(std::shared_ptr<const std::string> text) {
  if (failure_.empty() && !changedText_) {
    failure_ = *text;
    cycleText_ = std::move(text);
    cycleFailure_ = true;
  }
  stop_ = true;
}

void Walker::malformed() {
  if (failure_.empty()) changedText_ = true;
  stop_ = true;
}

uint32_t Walker::append(Full& out, report::Kind kind, const SchemaNode& s, const FieldPath& p, const char* at,
                        const report::Details& details) {
  report::ResultError error = report::resultError(kind, p, details);
  error.offset = static_cast<int64_t>(text_.offsetOf(at));
  error.schemaNode = s.id;
  const size_t bytes = error.lineSize();
  const uint32_t entry = entries_.add(out, std::move(error), bytes);
  if (!ordered_ && entries_.overfull()) {
    reorder_ = true;
    stop_ = true;
  }
  return entry;
}

const char* Walker::endOf(const char* v) {
  const ValueKind kind = document::kindAt(*v);
  if (kind == ValueKind::kArray || kind == ValueKind::kObject) {
    if (const char* known = cache_.knownEnd(v)) return known;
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
  if (kind == ValueKind::kArray || kind == ValueKind::kObject) cache_.rememberEnd(v, end);
  return end;
}

bool Walker::knownCycle(const SchemaNode& s, const char* v, uint32_t mode) {
  std::shared_ptr<const std::string> known = cycles_.known(s, v, mode);
  if (known == nullptr) return false;
  failWith(std::move(known));
  return true;
}

template <class Out>
const char* Walker::visit(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if (stopped(out) || !stackLeft(p)) return nullptr;
  if (s.hasVerdict) {
    if (!s.verdict) record(out, report::Kind::kFalse, s, p, v);
    return nullptr;
  }
  const NodePlan& plan = plans_[s.id];
  if (s.ref != nullptr) {
    if (plan.direct != nullptr) return visit(*plan.direct, v, p, out);
    // Only references on a loop of the schema are watched (NodePlan).
    if (plan.watchCycles && !cycles_.enter(s)) {
      cycleAt(s, p);
      return nullptr;
    }
    const char* end = plans_[s.ref->id].remember ? visitReferenced(*s.ref, v, p, out) : visit(*s.ref, v, p, out);
    if (plan.watchCycles) cycles_.leave();
    return end;
  }

  const ValueKind kind = document::kindAt(*v);
  Facts facts;
  facts.at = v;
  if (kind == ValueKind::kNumber) {
    facts.text = text_.number(v);
    if (facts.text.empty()) return malformed(), nullptr;
  } else if (kind == ValueKind::kInvalid) {
    return malformed(), nullptr;
  }
  if (s.hasType && !fitsType(s.typeMask, kind, facts.text)) {
    record(out, report::Kind::kType, s, p, v, [&](report::Details& d) {
      d.add("expected", std::string_view(s.typeListText));
      d.add("given", kindName(kind, facts.text));
    });
    return kind == ValueKind::kNumber ? v + facts.text.size() : nullptr;
  }

  runStage(Stage::kCombinators, s, facts, p, out);
  if (stopped(out)) return nullptr;
  switch (kind) {
    case ValueKind::kNull:
    case ValueKind::kBoolean:
      if ((facts.end = text_.valueEnd(v)) == nullptr) return malformed(), nullptr;
      runStage(Stage::kConstEnum, s, facts, p, out);
      break;
    case ValueKind::kNumber:
      facts.end = v + facts.text.size();
      runStage(Stage::kNumbers, s, facts, p, out);
      if (stopped(out)) return nullptr;
      runStage(Stage::kConstEnum, s, facts, p, out);
      break;
    case ValueKind::kString: {
      document::RawString raw;
      if ((facts.end = text_.stringEnd(v, raw)) == nullptr) return malformed(), nullptr;
      if ((plan.stage(Stage::kConstEnum) | plan.stage(Stage::kStrings)) != 0) {
        facts.text = document::decodeString(raw, scratch_->decoded);
      }
      runStage(Stage::kConstEnum, s, facts, p, out);
      if (stopped(out)) return nullptr;
      runStage(Stage::kStrings, s, facts, p, out);
      break;
    }
    case ValueKind::kArray:
      facts.end = arrayValue(s, v, p, out);
      if (stopped(out)) return nullptr;
      runStage(Stage::kConstEnum, s, facts, p, out);
      break;
    case ValueKind::kObject:
      facts.end = objectValue(s, v, p, out);
      break;
    case ValueKind::kInvalid: break;
  }
  addScore(out, 1);
  return facts.end;
}

// Values of the document are named by their place in the text. Whether the
// pair is met again in a probe, a tally or a full walk, its verdict and score
// are the same; only full walks of failing pairs must be repeated for their
// entries.
template <class Out>
const char* Walker::visitReferenced(const SchemaNode& target, const char* v, const FieldPath& p, Out& out) {
  {
    const Memo& known = cache_.memoSlot(target.id, v);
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
    Memo& slot = cache_.memoSlot(target.id, v);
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

#define VMFV_WALKER_INSTANTIATE(Out)                                                                    \
  template const char* Walker::visit<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);
VMFV_WALKER_INSTANTIATE(Probe)
VMFV_WALKER_INSTANTIATE(Tally)
VMFV_WALKER_INSTANTIATE(Full)
#undef VMFV_WALKER_INSTANTIATE

}  // namespace vmfv::validator::internal
