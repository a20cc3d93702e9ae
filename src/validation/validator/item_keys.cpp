#include "validation/validator/internal/item_keys.h"

#include <cstring>
#include <unordered_map>

#include "validation/document/canonical_text.h"
#include "validation/json/canonical.h"
#include "validation/json/decimal.h"
#include "syntax/scanner.h"

namespace vmfv::validator::internal {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of `p` (at most `n`
// bytes available), or 0 when it is not one.
size_t sequenceLength(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && isContinuation(p[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] > 0x8F) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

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

uint64_t countCodePoints(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  uint64_t count = 0;
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
      count += 8;
    }
    if (i >= n) break;
    if (p[i] < 0x80) {
      ++i;
    } else {
      size_t len = sequenceLength(p + i, n - i);
      i += len == 0 ? 1 : len;
    }
    ++count;
  }
  return count;
}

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
  if (text_.capacity() > kKeep) std::string().swap(text_);
  if (scratch_.capacity() > kKeep) std::string().swap(scratch_);
  text_.clear();
}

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
