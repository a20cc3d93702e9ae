/*
 * Keeps violations in one shared pool of entries, chained by index into separate lists, so that
 * lists can be joined or discarded by relinking alone. Freed slots form a further chain, which add
 * uses before growing the pool. The limits are applied as entries go in and again when take turns
 * a list into the result and empties the pool.
 */
#include "validation/validator/internal/outputs.h"

#include <algorithm>
#include <utility>

namespace vmfv::validator::internal {

uint32_t Entries::add(Full& list, report::ResultError&& error, size_t bytes) {
  if (list.full || uint64_t{list.ahead} + list.count >= limits_.maxViolations) {
    list.full = true;
    return Full::kNone;
  }
  const uint64_t before = uint64_t{list.aheadBytes} + list.bytes;
  // The first violation passes whatever its size: with a limit of 100, one of 150 bytes is stored
  // and the next is refused.
  if (before != 0 && before + bytes > limits_.maxReportBytes) {
    list.full = true;
    return Full::kNone;
  }
  // One violation's texts are cut far below the ceiling (report::kLongestText).
  const auto size = static_cast<uint32_t>(std::min<size_t>(bytes, Full::kMaxCount / 2));
  uint32_t index = free_;
  if (index != Full::kNone) {
    // The link must be read before the slot is overwritten below.
    free_ = entries_[index].next;
    entries_[index] = Entry{std::move(error), Full::kNone, size};
  } else {
    index = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{std::move(error), Full::kNone, size});
  }
  if (list.tail == Full::kNone) {
    list.head = index;
  } else {
    entries_[list.tail].next = index;
  }
  list.tail = index;
  ++list.count;
  list.bytes += size;
  ++live_;
  liveBytes_ += size;
  return index;
}

bool Entries::overfull() const {
  constexpr size_t kMarginEntries = 65536;
  constexpr size_t kMarginBytes = size_t{16} << 20;
  return live_ > limits_.maxViolations + kMarginEntries || liveBytes_ > limits_.maxReportBytes + kMarginBytes;
}

// Limits are not checked again here, so the joined list may exceed them until take cuts it.
void Entries::append(Full& into, Full& from) {
  if (into.full) return drop(from);
  if (from.count != 0) {
    if (into.tail == Full::kNone) {
      into.head = from.head;
    } else {
      entries_[into.tail].next = from.head;
    }
    into.tail = from.tail;
    into.count += from.count;
    into.bytes += from.bytes;
  }
  into.full = from.full;
  from = Full{};
}

void Entries::drop(Full& list) {
  if (list.tail != Full::kNone) {
    // The whole chain is freed through its tail, without a walk; the old errors stay in their
    // slots until reuse or clear.
    entries_[list.tail].next = free_;
    free_ = list.head;
    live_ -= list.count;
    liveBytes_ -= list.bytes;
  }
  list = Full{};
}

void Entries::adopt(Full& into, Entries& other, const Full& list) {
  // Splicing moves list nodes, not the strings, so views into them stay valid.
  kept_.splice(kept_.end(), other.kept_);
  for (uint32_t i = list.head; i != Full::kNone && !into.full; i = other.entries_[i].next) {
    add(into, std::move(other.entries_[i].error), other.entries_[i].bytes);
  }
  if (list.full) into.full = true;
}

report::ValidationResult Entries::take(Full& list) {
  report::ValidationResult result;
  result.reserve(std::min<size_t>(list.count, limits_.maxViolations));
  size_t bytes = 0;
  bool cut = list.full;
  for (uint32_t i = list.head; i != Full::kNone; i = entries_[i].next) {
    Entry& entry = entries_[i];
    if (result.errors().size() == limits_.maxViolations ||
        (bytes != 0 && bytes + entry.bytes > limits_.maxReportBytes)) {
      cut = true;
      break;
    }
    bytes += entry.bytes;
    result.add(std::move(entry.error));
  }
  // At the byte limit, all that is known is that one more exists.
  if (cut) {
    const size_t listed = result.errors().size();
    result.markStoppedAt(listed == limits_.maxViolations ? limits_.maxViolations : listed);
  }
  // This empties the whole pool, so indexes held by other lists become stale.
  clear();
  list = Full{};
  return result;
}

void Entries::clear() {
  entries_.clear();
  free_ = Full::kNone;
  live_ = 0;
  liveBytes_ = 0;
}

}  // namespace vmfv::validator::internal
