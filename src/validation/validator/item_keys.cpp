/*
 * Reduces JSON values to texts that can be compared byte by byte, to find repeated array elements
 * and to match scalars against stored texts. ItemKeys takes the elements of one array in order
 * through add(), and appends each key to one shared buffer, remembered by offset and length.
 * Either of two searches then pairs equal keys, with the same result. clear() must come between
 * arrays, or keys and the held first element would carry over.
 */
#include "validation/validator/internal/item_keys.h"

#include <unordered_map>

#include "validation/document/canonical_text.h"
#include "validation/json/canonical.h"
#include "validation/json/decimal.h"
#include "syntax/scanner.h"

namespace vmfv::validator::internal {
namespace {

// Plain integers of up to 15 digits are exact doubles whose shortest text is
// the integer itself, so their canonical text is the text as written.
bool isShortPlainInteger(std::string_view text) {
  size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
  size_t digits = text.size() - start;
  if (digits == 0 || digits > 15) return false;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

}  // namespace

// Only an exponent needs the decimal parser, since it can move the point: 1.5e1 is whole and 1e-1
// is not. Otherwise nothing but zeros may follow the point: 2.00 is whole, 2.50 is not.
bool isWholeNumber(std::string_view text) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == 'e' || c == 'E') return json::Decimal::parse(text).isWhole();
    if (c == '.') dot = i;
  }
  if (dot == std::string_view::npos) return true;
  for (size_t i = dot + 1; i < text.size(); ++i) {
    if (text[i] != '0') return false;
  }
  return true;
}

bool writeScalarCanonical(document::ValueKind kind, std::string_view text, std::string& out) {
  out.clear();
  switch (kind) {
    case document::ValueKind::kNumber:
      if (isShortPlainInteger(text)) {
        out.assign(text);
        return true;
      }
      return json::appendCanonicalNumber(text, out);
    case document::ValueKind::kString:
      json::appendCanonicalString(text, out);
      return true;
    default:
      out.assign(text);
      return true;
  }
}

void ItemKeys::clear() {
  keys_.clear();
  first_ = firstEnd_ = nullptr;
  // Keys of a large array are not kept for the next array at this depth.
  constexpr size_t kKeep = size_t{1} << 10;
  // Clearing a string usually keeps its capacity; swapping with an empty one gives the memory
  // back.
  if (text_.capacity() > kKeep) std::string().swap(text_);
  if (scratch_.capacity() > kKeep) std::string().swap(scratch_);
  text_.clear();
}

// The first element is held by position only, so an array of one element never has a key written.
// The second call writes both, the first one first, which keeps key indexes equal to element
// indexes. Until then the first reader and its text must stay alive.
bool ItemKeys::add(const document::TextReader& reader, const char* v, const char* end) {
  if (keys_.empty()) {
    if (firstEnd_ == nullptr) {
      firstReader_ = &reader;
      first_ = v;
      firstEnd_ = end;
      return true;
    }
    const char* first = first_;
    const char* firstEnd = firstEnd_;
    first_ = firstEnd_ = nullptr;
    if (!addKey(*firstReader_, first, firstEnd)) return false;
  }
  return addKey(reader, v, end);
}

bool ItemKeys::addKey(const document::TextReader& reader, const char* v, const char* end) {
  Key key{text_.size(), 0, false};
  switch (document::kindAt(*v)) {
    case document::ValueKind::kString: {
      document::RawString raw;
      if (reader.stringEnd(v, raw) != end) return false;
      // Keeps the string "null" apart from the literal null, whose key has the same four bytes.
      key.isString = true;
      if (raw.escaped) {
        syntax::appendUnescaped(raw.raw, text_);
      } else {
        text_.append(raw.raw);
      }
      break;
    }
    case document::ValueKind::kNull:
    case document::ValueKind::kBoolean:
      text_.append(v, static_cast<size_t>(end - v));
      break;
    case document::ValueKind::kNumber: {
      const std::string_view number(v, static_cast<size_t>(end - v));
      if (isShortPlainInteger(number)) {
        text_.append(number);
        break;
      }
      if (!json::appendCanonicalNumber(number, text_)) {
        // A number beyond the double range has no canonical text; it is then
        // equal only to a number written the same way.
        text_.push_back('\x01');
        text_.append(number);
      }
      break;
    }
    case document::ValueKind::kArray:
    case document::ValueKind::kObject: {
      const document::CanonicalStatus s = document::writeCanonicalText(reader, v, scratch_);
      if (s == document::CanonicalStatus::kMalformed) return false;
      if (s == document::CanonicalStatus::kNoText) {
        // Holds a number beyond the double range: equal only to the same text.
        text_.push_back('\x01');
        text_.append(v, static_cast<size_t>(end - v));
      } else {
        text_.append(scratch_);
      }
      break;
    }
    case document::ValueKind::kInvalid: return false;
  }
  key.length = text_.size() - key.offset;
  keys_.push_back(key);
  return true;
}

// Pairs a key only with its nearest earlier equal: 7, 7, 7 gives (0, 1) and (1, 2), but not (0,
// 2).
void ItemKeys::pairsSmall() {
  for (size_t j = 1; j < keys_.size(); ++j) {
    for (size_t i = j; i-- > 0;) {
      if (same(keys_[i], keys_[j])) {
        pairs_.emplace_back(i, j);
        break;
      }
    }
  }
}

// Gives the pairs of pairsSmall(), in the same order, in one pass: the map holds the latest index
// of each distinct key and moves on to j after a repeat. Its views point into text_, which must
// not change meanwhile.
void ItemKeys::pairsHashed() {
  struct KeyText {
    std::string_view text;
    bool isString;
    bool operator==(const KeyText& o) const { return isString == o.isString && text == o.text; }
  };
  struct Hash {
    size_t operator()(const KeyText& k) const {
      return std::hash<std::string_view>{}(k.text) ^ static_cast<size_t>(k.isString);
    }
  };
  std::unordered_map<KeyText, uint64_t, Hash> latest;
  latest.reserve(keys_.size());
  for (size_t j = 0; j < keys_.size(); ++j) {
    auto [it, inserted] = latest.try_emplace(KeyText{textOf(keys_[j]), keys_[j].isString}, j);
    if (!inserted) {
      pairs_.emplace_back(it->second, j);
      it->second = j;
    }
  }
}

}  // namespace vmfv::validator::internal
