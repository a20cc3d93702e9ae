/*
 * Builds the quoted form in one pass, one UTF-8 sequence per step. The decoded length decides
 * first: zero means a stray byte, written as hex. Otherwise the code point is copied or escaped,
 * by whether it is ASCII, printable or beyond U+FFFF. The helpers append to the caller's string.
 */
#include "support/quote.h"

#include <cstdint>

#include "support/printable.h"
#include "support/utf8.h"

namespace vmfv {
namespace {

// Writes exactly `digits` digits, highest first and zero-padded: 0x200b with 4 digits starts at
// shift 12 and gives 200b.
void appendHexEscape(std::string& out, char letter, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('\\');
  out.push_back(letter);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// The escape of an ASCII character that is not printable, or of '"' and '\'.
void appendAsciiEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\a': out.append("\\a"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    case '\v': out.append("\\v"); return;
    default: appendHexEscape(out, 'x', c, 2); return;
  }
}

}  // namespace

std::string quoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    const utf8::Sequence sequence = utf8::decode(text.substr(i));
    const char32_t cp = sequence.codePoint;
    if (sequence.length == 0) {
      // One stray byte at a time, so that a well-formed character after it
      // is still shown as itself.
      appendHexEscape(out, 'x', static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    if (cp < 0x80) {
      // The quote and the backslash count as printable, so they are tested by name; left bare, one
      // would seem to end the text and the other to start an escape.
      if (cp == '"' || cp == '\\' || !isPrintable(cp)) {
        appendAsciiEscape(out, static_cast<unsigned char>(cp));
      } else {
        out.push_back(static_cast<char>(cp));
      }
    } else if (isPrintable(cp)) {
      out.append(text.substr(i, sequence.length));
    } else if (cp <= 0xFFFF) {
      appendHexEscape(out, 'u', cp, 4);
    } else {
      appendHexEscape(out, 'U', cp, 8);
    }
    i += sequence.length;
  }
  out.push_back('"');
  return out;
}

}  // namespace vmfv
