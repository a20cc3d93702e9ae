// Measuring and comparing document values cheaply: code points of a string,
// the canonical JSON text of a value written into a reused buffer, and the
// keys by which "uniqueItems" finds repeated elements. Internal to the
// validator; use validator.h instead.
//
//   std::string scratch;
//   if (writeCanonicalText(value, scratch) && scratch == node.constText) ...
//   countCodePoints("h\xC3\xA9");   // 2
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "validation/json/value.h"

namespace vmfv::oracle {

// Unicode code points of UTF-8 text. A well-formed sequence (no overlong
// form, no surrogate, at most U+10FFFF) counts as one; every byte that is not
// part of one counts as one on its own, so the count never exceeds the
// length in bytes.
uint64_t countCodePoints(std::string_view text);

// True when the number, as written, has a whole value (1, -0, 1.0, 1e2).
bool isWholeNumber(std::string_view numberText);

// Replaces `out` with the canonical JSON text of the value. Scalars that
// need no escaping or rounding are written directly, without allocating
// once `out` has grown; everything else goes through json::canonicalJsonText.
// False when the value has no canonical text (a number beyond the range of a
// double); `out` then holds nothing of use.
bool writeCanonicalText(const json::Value& value, std::string& out);

// The key under which "uniqueItems" compares an element. Two elements are
// equal exactly when their canonical JSON texts are; strings are keyed by
// their own bytes, which is the same relation without the escaping work.
struct ItemKey {
  bool isString = false;
  std::string_view text;
  bool operator==(const ItemKey& other) const {
    return isString == other.isString && text == other.text;
  }
};

// Finds the repeated elements of an array in index order: for every element
// j whose key was seen before, calls onRepeat(i, j) with the latest earlier
// index i of that key. Reuses its buffers between calls.
class RepeatFinder {
 public:
  template <class OnRepeat>
  void find(std::span<const json::Value> elements, OnRepeat&& onRepeat);

 private:
  void makeKeys(std::span<const json::Value> elements);
  // Index pairs (i, j) for the repeats, in order of j.
  void pairsSmall();
  void pairsHashed();

  std::vector<ItemKey> keys_;
  struct BuiltText { size_t key, offset, length; };
  std::vector<BuiltText> textRanges_;  // keys whose text was built into text_
  std::string text_;
  std::string scratch_;
  std::vector<std::pair<uint64_t, uint64_t>> pairs_;
};

template <class OnRepeat>
void RepeatFinder::find(std::span<const json::Value> elements, OnRepeat&& onRepeat) {
  if (elements.size() < 2) return;
  makeKeys(elements);
  pairs_.clear();
  if (keys_.size() <= 24) {
    pairsSmall();
  } else {
    pairsHashed();
  }
  for (const auto& [i, j] : pairs_) onRepeat(i, j);
}

}  // namespace vmfv::oracle
