// Arrays: the elements against items and additionalItems, read once (the
// second half of a large one by a second walker), then the array's stage of
// the keyword table; and contains, which reads the elements again.
#include "validation/validator/internal/choices.h"
#include "validation/validator/internal/item_keys.h"
#include "validation/validator/internal/scratch.h"
#include "validation/validator/internal/split.h"

namespace vmfv::validator::internal {

namespace {

// The keys of a uniqueItems array, from the walker's stack of them: arrays
// under uniqueItems nest, and the keys go as soon as their array is done,
// not when the outermost one is.
class HeldKeys {
 public:
  HeldKeys(std::vector<std::unique_ptr<ItemKeys>>& pool, size_t& inUse, bool wanted) : inUse_(inUse) {
    if (!wanted) return;
    if (inUse == pool.size()) pool.push_back(std::make_unique<ItemKeys>());
    keys_ = pool[inUse++].get();
    keys_->clear();
  }
  ~HeldKeys() {
    if (keys_ != nullptr) {
      keys_->clear();
      --inUse_;
    }
  }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;
  ItemKeys* get() const { return keys_; }

 private:
  size_t& inUse_;
  ItemKeys* keys_ = nullptr;
};

}  // namespace

template <class Out>
const char* Walker::arrayValue(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const NodePlan& plan = plans_[s.id];
  if (plan.stage(Stage::kArrays) == 0) {
    addScore(out, 1);
    return nullptr;
  }
  HeldKeys keys(scratch_->itemKeys, scratch_->itemKeysInUse, s.uniqueItems);
  const size_t k = s.itemsIsList ? s.itemsList.size() : 0;
  const SchemaNode* additional =
      k > 0 && s.additionalItems.kind == compiler::Additional::Kind::kSchema ? s.additionalItems.node : nullptr;

  // A large array with one schema for all elements: its second half goes to
  // the helper walker while this one reads the first.
  uint64_t splitAt = SIZE_MAX;
  if constexpr (kIsFull<Out>) {
    if (!s.itemsIsList && s.items != nullptr && keys.get() == nullptr && context_.marks != nullptr) {
      splitAt = splitItems(*s.items, v, p, out);
    }
  }
  struct JoinOnExit {
    Walker& walker;
    uint64_t& splitAt;
    ~JoinOnExit() {
      if (splitAt == SIZE_MAX) return;
      Full ignored;
      uint64_t count;
      const char* end;
      walker.joinItems(ignored, nullptr, count, end);
    }
  } joinOnExit{*this, splitAt};

  Facts facts;
  facts.at = v;
  facts.keys = keys.get();
  document::ElementCursor elements(text_, v);
  const char* end = nullptr;
  while (elements.next()) {
    const char* e = elements.value();
    if (facts.count == splitAt) {
      splitAt = SIZE_MAX;
      if constexpr (kIsFull<Out>) {
        if (joinItems(out, e, facts.count, end)) break;
      }
      if (stop_) return nullptr;
    }
    const SchemaNode* node = !s.itemsIsList ? s.items : facts.count < k ? s.itemsList[facts.count] : additional;
    const char* valueEnd = nullptr;
    if (node != nullptr) {
      FieldPath element(p, facts.count);
      valueEnd = visitChild(*node, e, element, out);
      if (stopped(out)) return nullptr;
    }
    if (valueEnd == nullptr && (valueEnd = endOf(e)) == nullptr) return nullptr;
    if (facts.keys != nullptr && !facts.keys->add(text_, e, valueEnd)) return malformed(), nullptr;
    elements.finishValue(valueEnd);
    advanceTo(valueEnd);
    ++facts.count;
  }
  if (end == nullptr) {
    if (!elements.ok()) return malformed(), nullptr;
    end = elements.end();
  }
  cache_.rememberEnd(v, end);
  facts.end = end;
  runStage(Stage::kArrays, s, facts, p, out);
  return stopped(out) ? nullptr : end;
}

// Stops at the first element that passes; when none does (an empty array
// included), records the entry and merges the best failing element.
template <class Out>
void Walker::contains(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  // Below a failing alternative, and for tallies, the elements are tallied
  // at once (see directChoice); else probed first.
  const bool direct = !kIsProbe<Out> && direct_;
  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  const char* winner = nullptr;  // the best failing element, when tallied
  uint64_t winnerIndex = 0;
  Tally best;
  while (elements.next()) {
    const char* e = elements.value();
    FieldPath element(p, n);
    const char* end;
    if (direct) {
      Tally sub;
      end = visitChild(*s.contains, e, element, sub);
      if (stop_ || sub.count == 0) return;
      if (n == 0 || sub.score > best.score) {
        best = sub;
        winner = e;
        winnerIndex = n;
      }
    } else {
      Probe sub;
      end = visitChild(*s.contains, e, element, sub);
      if (stop_ || !sub.failed) return;
    }
    if (end == nullptr && (end = endOf(e)) == nullptr) return;
    elements.finishValue(end);
    ++n;
  }
  if (!elements.ok()) return malformed();
  if constexpr (kIsProbe<Out>) {
    out.failed = true;
  } else {
    record(out, report::Kind::kContains, s, p, v);
    if (stop_ || n == 0) return;
    FlagScope directScope(direct_);
    if (!direct) {
      // Tally every element, noting where the best one starts.
      document::ElementCursor again(text_, v);
      for (uint64_t i = 0; again.next(); ++i) {
        FieldPath element(p, i);
        Tally sub;
        const char* end = visitChild(*s.contains, again.value(), element, sub);
        if (stop_) return;
        if (i == 0 || sub.score > best.score) {
          best = sub;
          winner = again.value();
          winnerIndex = i;
        }
        if (end == nullptr && (end = endOf(again.value())) == nullptr) return;
        again.finishValue(end);
      }
    }
    if constexpr (kIsTally<Out>) {
      merge(out, best);
    } else {
      FieldPath element(p, winnerIndex);
      Full entries = sublist(out);
      visitChild(*s.contains, winner, element, entries);
      merge(out, entries);
    }
  }
}

#define VMFV_ARRAYS_INSTANTIATE(Out)                                                                  \
  template const char* Walker::arrayValue<Out>(const SchemaNode&, const char*, const FieldPath&, Out&); \
  template void Walker::contains<Out>(const SchemaNode&, const char*, const FieldPath&, Out&);
VMFV_ARRAYS_INSTANTIATE(Probe)
VMFV_ARRAYS_INSTANTIATE(Tally)
VMFV_ARRAYS_INSTANTIATE(Full)
#undef VMFV_ARRAYS_INSTANTIATE

}  // namespace vmfv::validator::internal
