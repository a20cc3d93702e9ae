/*
 * Finds where JSON values end by scanning the text in place, keeping no tree and no stack of open
 * brackets. valueEnd picks the scan by the value's first byte; containers go to containerEnd,
 * which hands each string inside to stringEnd. Long scans run in strides and report their position
 * to the page window, if one is set, before each stride. A nullptr result means the bytes there do
 * not form a whole value.
 */
#include "validation/document/text_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "syntax/scanner.h"

namespace vmfv::document {
namespace {

using Byte = unsigned char;

// The first byte at or after p that is a quote or a bracket, or end.
inline const char* nextStructural(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i openObject = _mm_set1_epi8('{');
  const __m128i closeObject = _mm_set1_epi8('}');
  const __m128i openArray = _mm_set1_epi8('[');
  const __m128i closeArray = _mm_set1_epi8(']');
  // A block is loaded only while 16 bytes remain, so no load reads past end; the byte loop below
  // takes the tail.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, openObject)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, closeObject), _mm_cmpeq_epi8(v, openArray)),
                     _mm_cmpeq_epi8(v, closeArray)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    // The lowest set bit is the earliest match: a mask of binary 1000 gives p + 3.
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


const char* TextReader::firstValue() const {
  const char* p = skipWhitespace(begin_);
  return p == end_ ? nullptr : p;
}

const unsigned char* TextReader::longBodyEnd(const unsigned char* p) const {
  const auto* const end = reinterpret_cast<const unsigned char*>(end_);
  for (;;) {
    follow(p);
    const unsigned char* const stop = strideEnd(p);
    p = syntax::internal::skipStringBody(p, stop);
    // Reaching stop only means this stride held no special byte, so the scan goes on unless stop
    // is also the end of the text.
    if (p != stop || stop == end) return p;
  }
}

const char* TextReader::escapedStringEnd(const unsigned char* begin, const unsigned char* p,
                                         RawString& out) const {
  const auto* const end = reinterpret_cast<const unsigned char*>(end_);
  bool escaped = false;
  while (p == end || *p != '"') {
    if (p == end || *p != '\\' || end - p < 2) return nullptr;  // a control byte, or cut short
    escaped = true;
    // Stepping over the backslash and the byte after it keeps an escaped quote from ending the
    // string.
    p = bodyEnd(p + 2);  // \u's four digits are plain bytes
  }
  out.raw = std::string_view(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
  out.escaped = escaped;
  return reinterpret_cast<const char*>(p + 1);
}

const char* TextReader::skipLongWhitespace(const char* p) const {
  for (;;) {
    const char* const stop = strideEnd(p);
    while (p != stop && isWhitespace(*p)) ++p;
    if (p != stop || stop == end_) return p;
    follow(p);
  }
}

const char* TextReader::containerEnd(const char* v) const {
  // Brackets are matched by count alone: inside a well-formed text the
  // kinds pair up, and the syntax check has seen to that.
  size_t depth = 0;
  const char* p = v;
  while (p < end_) {
    follow(p);
    const char* const stop = strideEnd(p);
    while (p < stop) {
      p = nextStructural(p, stop);
      if (p == stop) break;
      switch (*p) {
        case '"': {
          RawString ignored;
          // Brackets inside strings must not count. The string may end beyond stop; the inner loop
          // then ends and a new stride starts there.
          p = stringEnd(p, ignored);
          if (p == nullptr) return nullptr;
          continue;
        }
        case '{':
        case '[': ++depth; break;
        default:
          // The opening bracket at v is counted first, so [{"a":"]"}] takes depth through 1, 2, 1,
          // 0 and ends at the last bracket.
          if (--depth == 0) return p + 1;
          break;
      }
      ++p;
    }
  }
  return nullptr;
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
    // The length test comes first so that memcmp stays inside the text. What follows the literal
    // is left to the caller.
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

// With escapes, the returned view points into scratch and holds only until scratch next changes.
std::string_view decodeString(const RawString& s, std::string& scratch) {
  if (!s.escaped) return s.raw;
  scratch.clear();
  syntax::appendUnescaped(s.raw, scratch);
  return scratch;
}

}  // namespace vmfv::document
