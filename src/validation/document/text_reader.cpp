#include "validation/document/text_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/scanner.h"

namespace vmfv::document {
namespace {

using Byte = unsigned char;

struct Tables {
  bool whitespace[256] = {};
  ValueKind kind[256] = {};
};

constexpr Tables makeTables() {
  Tables t;
  for (Byte c : {' ', '\t', '\n', '\r'}) t.whitespace[c] = true;
  for (int c = 0; c < 256; ++c) t.kind[c] = ValueKind::kInvalid;
  for (int c = '0'; c <= '9'; ++c) t.kind[c] = ValueKind::kNumber;
  t.kind['-'] = ValueKind::kNumber;
  t.kind['"'] = ValueKind::kString;
  t.kind['{'] = ValueKind::kObject;
  t.kind['['] = ValueKind::kArray;
  t.kind['t'] = ValueKind::kBoolean;
  t.kind['f'] = ValueKind::kBoolean;
  t.kind['n'] = ValueKind::kNull;
  return t;
}

constexpr Tables kTables = makeTables();

// The first byte at or after p that is a quote or a bracket, or end.
inline const char* nextStructural(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i openObject = _mm_set1_epi8('{');
  const __m128i closeObject = _mm_set1_epi8('}');
  const __m128i openArray = _mm_set1_epi8('[');
  const __m128i closeArray = _mm_set1_epi8(']');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, openObject)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, closeObject), _mm_cmpeq_epi8(v, openArray)),
                     _mm_cmpeq_epi8(v, closeArray)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p != end) {
    const char c = *p;
    if (c == '"' || c == '{' || c == '}' || c == '[' || c == ']') return p;
    ++p;
  }
  return end;
}

}  // namespace

ValueKind kindAt(char c) { return kTables.kind[static_cast<Byte>(c)]; }

const char* TextReader::skipWhitespace(const char* p) const {
  while (p != end_ && kTables.whitespace[static_cast<Byte>(*p)]) ++p;
  return p;
}

const char* TextReader::firstValue() const {
  const char* p = skipWhitespace(begin_);
  return p == end_ ? nullptr : p;
}

const char* TextReader::stringEnd(const char* v, RawString& out) const {
  const Byte* const begin = reinterpret_cast<const Byte*>(v + 1);
  const Byte* const end = reinterpret_cast<const Byte*>(end_);
  const Byte* p = begin;
  bool escaped = false;
  for (;;) {
    p = syntax::internal::skipStringBody(p, end);
    if (p == end) return nullptr;
    if (*p == '"') break;
    if (*p != '\\') return nullptr;  // a control byte: not the checked text
    escaped = true;
    if (end - p < 2) return nullptr;
    p += 2;  // the escape's letter; \u's four digits are plain bytes
  }
  out.raw = std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
  out.escaped = escaped;
  return reinterpret_cast<const char*>(p + 1);
}

std::string_view TextReader::number(const char* v) const {
  // The grammar in full: a text that changed after the check must not pass
  // a malformed number on to the exact arithmetic.
  const char* p = v;
  auto digits = [&] {
    const char* from = p;
    while (p != end_ && static_cast<unsigned>(*p - '0') < 10) ++p;
    return p != from;
  };
  if (p != end_ && *p == '-') ++p;
  if (p == end_) return {};
  if (*p == '0') {
    ++p;
  } else if (!digits()) {
    return {};
  }
  if (p != end_ && *p == '.') {
    ++p;
    if (!digits()) return {};
  }
  if (p != end_ && (*p | 0x20) == 'e') {
    ++p;
    if (p != end_ && (*p == '+' || *p == '-')) ++p;
    if (!digits()) return {};
  }
  return std::string_view(v, static_cast<size_t>(p - v));
}

const char* TextReader::containerEnd(const char* v) const {
  // Brackets are matched by count alone: inside a well-formed text the
  // kinds pair up, and the syntax check has seen to that.
  size_t depth = 0;
  const char* p = v;
  for (;;) {
    p = nextStructural(p, end_);
    if (p == end_) return nullptr;
    switch (*p) {
      case '"': {
        RawString ignored;
        p = stringEnd(p, ignored);
        if (p == nullptr) return nullptr;
        continue;
      }
      case '{':
      case '[': ++depth; break;
      default:
        if (--depth == 0) return p + 1;
        break;
    }
    ++p;
  }
}

const char* TextReader::valueEnd(const char* v) const {
  if (v == nullptr || v >= end_) return nullptr;
  const size_t left = static_cast<size_t>(end_ - v);
  switch (kindAt(*v)) {
    case ValueKind::kString: {
      RawString ignored;
      return stringEnd(v, ignored);
    }
    case ValueKind::kNumber: {
      const std::string_view n = number(v);
      return n.empty() ? nullptr : v + n.size();
    }
    case ValueKind::kNull: return left >= 4 && std::memcmp(v, "null", 4) == 0 ? v + 4 : nullptr;
    case ValueKind::kBoolean:
      if (*v == 't') return left >= 4 && std::memcmp(v, "true", 4) == 0 ? v + 4 : nullptr;
      return left >= 5 && std::memcmp(v, "false", 5) == 0 ? v + 5 : nullptr;
    case ValueKind::kArray:
    case ValueKind::kObject: return containerEnd(v);
    case ValueKind::kInvalid: return nullptr;
  }
  return nullptr;
}

bool MemberCursor::next() {
  if (!ok_ || end_ != nullptr) return false;
  if (p_ == nullptr) return ok_ = false;  // the last value's end was never found
  const char* p = r_.skipWhitespace(p_);
  if (p == r_.end()) return ok_ = false;
  if (first_) {
    first_ = false;
    if (*p == '}') {
      end_ = p + 1;
      return false;
    }
  } else if (*p == ',') {
    p = r_.skipWhitespace(p + 1);
    if (p == r_.end()) return ok_ = false;
  } else if (*p == '}') {
    end_ = p + 1;
    return false;
  } else {
    return ok_ = false;
  }
  if (*p != '"') return ok_ = false;
  key_ = p;
  p = r_.stringEnd(p, name_);
  if (p == nullptr) return ok_ = false;
  p = r_.skipWhitespace(p);
  if (p == r_.end() || *p != ':') return ok_ = false;
  p = r_.skipWhitespace(p + 1);
  if (p == r_.end()) return ok_ = false;
  value_ = p;
  p_ = nullptr;  // until finishValue()
  return true;
}

bool ElementCursor::next() {
  if (!ok_ || end_ != nullptr) return false;
  if (p_ == nullptr) return ok_ = false;
  const char* p = r_.skipWhitespace(p_);
  if (p == r_.end()) return ok_ = false;
  if (first_) {
    first_ = false;
    if (*p == ']') {
      end_ = p + 1;
      return false;
    }
  } else if (*p == ',') {
    p = r_.skipWhitespace(p + 1);
    if (p == r_.end()) return ok_ = false;
  } else if (*p == ']') {
    end_ = p + 1;
    return false;
  } else {
    return ok_ = false;
  }
  value_ = p;
  p_ = nullptr;
  return true;
}

std::string_view decodeString(const RawString& s, std::string& scratch) {
  if (!s.escaped) return s.raw;
  scratch.clear();
  syntax::appendUnescaped(s.raw, scratch);
  return scratch;
}

}  // namespace vmfv::document
