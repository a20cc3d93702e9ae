// What a walk remembers of the text it has read and of its own answers, so
// that reading the same value again costs little. Internal to the validator.
//
// A value may be read several times: once per schema node that applies to
// it (alternatives, allOf, a member matched by patterns and declared). Ends
// of arrays and objects are kept for a while, and objects with the places of
// their members, so that the next reading of the same value steps over it
// or goes straight from member to member. A referenced schema that can read
// a value more than once can meet the same value along many paths: its
// answers (probe, tally, and a full walk that found nothing) are kept per
// (node, value), so such schemas cost time linear in the schema times the
// document. Every table is direct-mapped by position and of a fixed size:
// memory stays fixed, and a collision only costs a reading again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "validation/document/text_reader.h"

namespace vmfv::validator::internal {

// One member of an object, as found in the text.
struct MemberSpan {
  const char* key = nullptr;       // the name's opening quote
  const char* value = nullptr;     // the value's first byte
  const char* valueEnd = nullptr;  // just past the value; nullptr until known
  uint32_t nameLength = 0;         // raw bytes between the quotes
  bool escaped = false;
  document::RawString name() const { return {std::string_view(key + 1, nameLength), escaped}; }
};

// An object read recently: where it ends and where its members are.
struct ObjectLayout {
  const char* object = nullptr;
  const char* end = nullptr;
  std::vector<MemberSpan> members;
};

// What is known of one (node, value) pair.
struct Memo {
  const char* value = nullptr;
  const char* end = nullptr;   // the value's end, when a walk found it
  uint32_t node = UINT32_MAX;  // node id
  int8_t probeFailed = -1;     // -1: not known
  bool hasTally = false;
  uint32_t count = 0;          // a tally is kept only when it fits
  int32_t score = 0;
};

class ReadCache {
 public:
  ReadCache() : memo_(kMemoSlots), layouts_(kLayoutSlots) {}

  // Just past the array or object at v, when known; else nullptr.
  const char* knownEnd(const char* v) const {
    const KnownEnd& known = ends_[endSlot(v)];
    return known.value == v ? known.end : nullptr;
  }
  void rememberEnd(const char* v, const char* end) { ends_[endSlot(v)] = KnownEnd{v, end}; }

  // The slot where the layout of the object at v is kept, whatever it holds.
  ObjectLayout& layoutSlot(const char* v) { return layouts_[(reinterpret_cast<uintptr_t>(v) >> 1) % kLayoutSlots]; }
  // Objects with more members are not kept.
  static constexpr size_t kLayoutMembers = 64;
  // Members of the objects being read, nested readings one after another.
  std::vector<MemberSpan>& layoutScratch() { return layoutScratch_; }

  // The slot for (node, value), whatever it holds.
  Memo& memoSlot(uint32_t node, const char* v) {
    uint64_t h = (static_cast<uint64_t>(node) * 0x9E3779B97F4A7C15ULL) ^
                 (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v)) * 0xC2B2AE3D27D4EB4FULL);
    h ^= h >> 29;
    return memo_[h & (kMemoSlots - 1)];
  }

 private:
  struct KnownEnd {
    const char* value = nullptr;
    const char* end = nullptr;
  };
  static constexpr size_t kEndSlots = size_t{1} << 12;
  static size_t endSlot(const char* v) { return (reinterpret_cast<uintptr_t>(v) >> 1) & (kEndSlots - 1); }
  // Small enough to stay in the processor's cache: most lookups are for
  // pairs met once, and a miss must cost little.
  static constexpr size_t kMemoSlots = size_t{1} << 10;
  static constexpr size_t kLayoutSlots = 256;

  std::array<KnownEnd, kEndSlots> ends_{};
  std::vector<Memo> memo_;
  std::vector<ObjectLayout> layouts_;
  std::vector<MemberSpan> layoutScratch_;
};

}  // namespace vmfv::validator::internal
