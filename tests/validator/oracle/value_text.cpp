#include "validator/oracle/value_text.h"

#include <cstring>
#include <unordered_map>

#include "validation/json/canonical.h"
#include "validation/json/decimal.h"

namespace vmfv::oracle {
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

// A string whose canonical text is the string between quotes: printable
// ASCII without the characters that canonical texts escape.
bool needsNoEscaping(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
      return false;
    }
  }
  return true;
}

bool writeNumber(std::string_view text, std::string& out) {
  if (isShortPlainInteger(text)) {
    out.assign(text);
    return true;
  }
  std::optional<double> d = json::Decimal::parse(text).toDouble();
  if (!d) return false;
  out = json::canonicalNumberText(*d);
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

bool writeCanonicalText(const json::Value& value, std::string& out) {
  switch (value.kind()) {
    case json::Kind::kNull:
      out.assign("null");
      return true;
    case json::Kind::kBoolean:
      out.assign(value.boolean() ? "true" : "false");
      return true;
    case json::Kind::kNumber:
      return writeNumber(value.number(), out);
    case json::Kind::kString: {
      std::string_view s = value.string();
      if (needsNoEscaping(s)) {
        out.clear();
        out.reserve(s.size() + 2);
        out.push_back('"');
        out.append(s);
        out.push_back('"');
        return true;
      }
      break;
    }
    case json::Kind::kArray:
    case json::Kind::kObject:
      break;
  }
  Result<std::string> text = json::canonicalJsonText(value);
  if (!text.ok()) return false;
  out = std::move(text.value());
  return true;
}

void RepeatFinder::makeKeys(std::span<const json::Value> elements) {
  keys_.clear();
  textRanges_.clear();
  text_.clear();
  keys_.reserve(elements.size());
  // Keys that need a text of their own are built into text_ first and turned
  // into views afterwards, since text_ may move while it grows.
  for (const json::Value& e : elements) {
    ItemKey key;
    switch (e.kind()) {
      case json::Kind::kString:
        key.isString = true;
        key.text = e.string();
        break;
      case json::Kind::kNull:
        key.text = "null";
        break;
      case json::Kind::kBoolean:
        key.text = e.boolean() ? "true" : "false";
        break;
      case json::Kind::kNumber:
        if (isShortPlainInteger(e.number())) {
          key.text = e.number();
          break;
        }
        [[fallthrough]];
      case json::Kind::kArray:
      case json::Kind::kObject:
        if (!writeCanonicalText(e, scratch_)) {
          // A number beyond the double range has no canonical text; it is
          // then equal only to a number written the same way.
          scratch_.clear();
          scratch_.push_back('\x01');
          scratch_.append(e.number());
        }
        textRanges_.push_back({keys_.size(), text_.size(), scratch_.size()});
        text_.append(scratch_);
        break;
    }
    keys_.push_back(key);
  }
  for (const BuiltText& built : textRanges_) {
    keys_[built.key].text = std::string_view(text_).substr(built.offset, built.length);
  }
}

void RepeatFinder::pairsSmall() {
  for (size_t j = 1; j < keys_.size(); ++j) {
    for (size_t i = j; i-- > 0;) {
      if (keys_[i] == keys_[j]) {
        pairs_.emplace_back(i, j);
        break;
      }
    }
  }
}

void RepeatFinder::pairsHashed() {
  struct Hash {
    size_t operator()(const ItemKey& k) const {
      return std::hash<std::string_view>{}(k.text) ^ static_cast<size_t>(k.isString);
    }
  };
  std::unordered_map<ItemKey, uint64_t, Hash> latest;
  latest.reserve(keys_.size());
  for (size_t j = 0; j < keys_.size(); ++j) {
    auto [it, inserted] = latest.try_emplace(keys_[j], j);
    if (!inserted) {
      pairs_.emplace_back(it->second, j);
      it->second = j;
    }
  }
}

}  // namespace vmfv::oracle
