// The keys by which "uniqueItems" finds repeated elements, and the
// measurements of scalar values that the checks share. Internal to the
// validator.
//
//   ItemKeys keys;
//   for (each element [v, end)) if (!keys.add(reader, v, end)) malformed;
//   keys.findRepeats([](uint64_t i, uint64_t j) { record i, j; });
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "validation/document/text_reader.h"

namespace vmfv::validator::internal {

// True when the number, as written, has a whole value (1, -0, 1.0, 1e2).
bool isWholeNumber(std::string_view numberText);

// Replaces `out` with the canonical JSON text of a scalar: the number as
// written, a string's decoded bytes, or a literal. False for a number beyond
// the range of a double, which has no canonical text.
bool writeScalarCanonical(document::ValueKind kind, std::string_view text, std::string& out);

// Two elements are equal exactly when their canonical JSON texts are; a
// string is keyed by its own decoded bytes (the same relation, without the
// escaping work).
class ItemKeys {
 public:
  void clear();
  // Adds the key of the element [v, end) of the text. False when the text
  // there is not a whole value.
  bool add(const document::TextReader& reader, const char* v, const char* end);
  size_t size() const { return keys_.size() + (firstEnd_ != nullptr ? 1 : 0); }

  // For every element j whose key was seen before, calls onRepeat(i, j) with
  // the latest earlier index i of that key, in order of j.
  template <class OnRepeat>
  void findRepeats(OnRepeat&& onRepeat) {
    pairs_.clear();
    if (keys_.size() < 2) return;
    if (keys_.size() <= 24) {
      pairsSmall();
    } else {
      pairsHashed();
    }
    for (const auto& [i, j] : pairs_) onRepeat(i, j);
  }

 private:
  struct Key {
    size_t offset;  // in text_
    size_t length;
    bool isString;
  };
  std::string_view textOf(const Key& k) const { return std::string_view(text_).substr(k.offset, k.length); }
  bool same(const Key& a, const Key& b) const { return a.isString == b.isString && textOf(a) == textOf(b); }
  bool addKey(const document::TextReader& reader, const char* v, const char* end);
  void pairsSmall();
  void pairsHashed();

  // The first element's key is made when a second comes: an array of one
  // element (at every level of a deep nest of them) makes none, so that
  // nesting costs no key text the depth of the nest long at every level.
  const document::TextReader* firstReader_ = nullptr;
  const char* first_ = nullptr;
  const char* firstEnd_ = nullptr;

  std::vector<Key> keys_;
  std::string text_;
  std::string scratch_;
  std::vector<std::pair<uint64_t, uint64_t>> pairs_;
};

}  // namespace vmfv::validator::internal
