#include "cli/internal/quote.h"

#include <algorithm>
#include <cstdint>

#include "cli/internal/printable_table.h"

namespace vmfv::cli::internal {

bool isPrintable(uint32_t codePoint) {
  if (codePoint < 0x80) return codePoint >= 0x20 && codePoint < 0x7F;
  const CodePointRange* end = kPrintableRanges + kPrintableRangeCount;
  // The first range whose last code point is not below the one asked for.
  const CodePointRange* range = std::lower_bound(
      kPrintableRanges, end, codePoint,
      [](const CodePointRange& r, uint32_t cp) { return r.last < cp; });
  return range != end && range->first <= codePoint;
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHex[(value >> shift) & 0xF]);
  }
}

bool isContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// Decodes one well-formed UTF-8 sequence at the start of `bytes` (which is
// not empty and does not begin with an ASCII byte). Returns its length and
// sets `codePoint`, or returns 0 when the first byte does not start a
// well-formed sequence; the ranges are those of RFC 3629, section 4.
size_t decodeSequence(std::string_view bytes, uint32_t& codePoint) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || !isContinuation(at(1), low, high)) return 0;
  codePoint = (codePoint << 6) | (at(1) & 0x3Fu);
  for (size_t i = 2; i < length; ++i) {
    if (!isContinuation(at(i))) return 0;
    codePoint = (codePoint << 6) | (at(i) & 0x3Fu);
  }
  return length;
}

}  // namespace

std::string quoteValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < value.size()) {
    unsigned char byte = static_cast<unsigned char>(value[i]);
    if (byte < 0x80) {
      ++i;
      switch (byte) {
        case '"': out.append("\\\""); continue;
        case '\\': out.append("\\\\"); continue;
        case '\a': out.append("\\a"); continue;
        case '\b': out.append("\\b"); continue;
        case '\f': out.append("\\f"); continue;
        case '\n': out.append("\\n"); continue;
        case '\r': out.append("\\r"); continue;
        case '\t': out.append("\\t"); continue;
        case '\v': out.append("\\v"); continue;
        default: break;
      }
      if (byte < 0x20 || byte == 0x7F) {
        out.append("\\x");
        appendHex(out, byte, 2);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      continue;
    }
    uint32_t codePoint = 0;
    size_t length = decodeSequence(value.substr(i), codePoint);
    if (length == 0) {
      // One stray byte at a time, so that a well-formed character after it is
      // still shown as itself.
      out.append("\\x");
      appendHex(out, byte, 2);
      ++i;
    } else if (isPrintable(codePoint)) {
      out.append(value.substr(i, length));
      i += length;
    } else {
      out.append(codePoint > 0xFFFF ? "\\U" : "\\u");
      appendHex(out, codePoint, codePoint > 0xFFFF ? 8 : 4);
      i += length;
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vmfv::cli::internal
