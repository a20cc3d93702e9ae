// Schema cycles: a node entered again for the same value, without stepping
// into a member or element in between, would repeat forever. Internal to the
// validator.
//
//   const size_t saved = guard.beginValue();     // a new value: a new segment
//   if (!guard.enter(node)) fail("cycle");       // `node` already entered for it
//   ... guard.leave();
//   guard.endValue(saved);
//
// Only referring nodes go on the chain: every other link between the nodes
// of one value (alternatives, conditions, dependencies) follows the nesting
// of the schema text, which cannot loop, so any cycle passes through a
// reference and is caught there within one round.
//
// Cycles met under a new value are kept, by the node, the value and the way
// it was walked: what a walk meets below a new value depends on those, not
// on the way there, so a value met again (an object read again in the order
// of its checks) meets its cycle at once instead of walking down to it again,
// which keeps a cycle at the bottom of a deep document from costing the
// square of its depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "validation/compiler/schema_node.h"

namespace vmfv::validator::internal {

class CycleGuard {
 public:
  // A new value begins its own segment of the chain; returns what endValue
  // restores.
  size_t beginValue() {
    const size_t saved = segmentStart_;
    segmentStart_ = chain_.size();
    return saved;
  }
  void endValue(size_t saved) { segmentStart_ = saved; }

  // False when `node` is already among the referring nodes entered for the
  // current value: a cycle. Else it is entered, until leave().
  bool enter(const compiler::SchemaNode& node);
  void leave();

  // The failure text of a cycle met below the value at `v` walked from
  // `node` in `mode`, or nullptr.
  std::shared_ptr<const std::string> known(const compiler::SchemaNode& node, const char* v, uint32_t mode) const;
  void note(const compiler::SchemaNode& node, const char* v, uint32_t mode,
            std::shared_ptr<const std::string> failure);
  bool anyKnown() const { return !cycles_.empty(); }

 private:
  // Segments up to this long are scanned; longer ones are kept in a set too.
  static constexpr size_t kScanLimit = 32;
  struct ChainKeyHash {
    size_t operator()(const std::pair<const compiler::SchemaNode*, size_t>& k) const {
      return std::hash<const void*>{}(k.first) * 31 + k.second;
    }
  };
  struct CycleKey {
    uint32_t node;
    uint32_t mode;
    const char* value;
    bool operator==(const CycleKey&) const = default;
  };
  struct CycleKeyHash {
    size_t operator()(const CycleKey& k) const {
      return std::hash<const char*>()(k.value) * 31 + k.node * 4 + k.mode;
    }
  };

  std::vector<const compiler::SchemaNode*> chain_;
  size_t segmentStart_ = 0;
  std::unordered_set<std::pair<const compiler::SchemaNode*, size_t>, ChainKeyHash> longChain_;
  std::unordered_map<CycleKey, std::shared_ptr<const std::string>, CycleKeyHash> cycles_;
};

}  // namespace vmfv::validator::internal
