/*
 * Refuses a node already entered for the current value and remembers the cycles found. Each
 * successful enter needs one leave, in reverse order and within the same segment; a refused enter
 * needs none.
 */
#include "validation/validator/internal/cycle_guard.h"

namespace vmfv::validator::internal {

bool CycleGuard::enter(const compiler::SchemaNode& node) {
  const size_t length = chain_.size() - segmentStart_;
  bool cycle = false;
  if (length <= kScanLimit) {
    for (size_t i = segmentStart_; i < chain_.size() && !cycle; ++i) cycle = chain_[i] == &node;
  } else {
    // The segment start is part of the key, so the same node entered for an outer value is no
    // match.
    cycle = longChain_.contains({&node, segmentStart_});
  }
  if (cycle) return false;
  chain_.push_back(&node);
  // Invariant: a segment longer than kScanLimit has all its nodes in the set.
  if (length + 1 == kScanLimit + 1) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) longChain_.insert({chain_[i], segmentStart_});
  } else if (length + 1 > kScanLimit + 1) {
    longChain_.insert({&node, segmentStart_});
  }
  return true;
}

void CycleGuard::leave() {
  const size_t length = chain_.size() - segmentStart_;
  // Dropping from 33 to 32 removes the whole segment from the set, as scanning takes over again.
  if (length == kScanLimit + 1) {
    for (size_t i = segmentStart_; i < chain_.size(); ++i) longChain_.erase({chain_[i], segmentStart_});
  } else if (length > kScanLimit + 1) {
    longChain_.erase({chain_.back(), segmentStart_});
  }
  chain_.pop_back();
}

std::shared_ptr<const std::string> CycleGuard::known(const compiler::SchemaNode& node, const char* v,
                                                     uint32_t mode) const {
  const auto found = cycles_.find(CycleKey{node.id, mode, v});
  return found != cycles_.end() ? found->second : nullptr;
}

void CycleGuard::note(const compiler::SchemaNode& node, const char* v, uint32_t mode,
                      std::shared_ptr<const std::string> failure) {
  // The first failure noted for a key is kept.
  cycles_.try_emplace(CycleKey{node.id, mode, v}, std::move(failure));
}

}  // namespace vmfv::validator::internal
