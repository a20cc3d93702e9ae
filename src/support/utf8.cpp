#include "support/utf8.h"

#include <cstring>

namespace vmfv::utf8 {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The end of the run of ASCII bytes that starts at `i`, found eight bytes at
// a time: feed texts are mostly ASCII, and these loops run over every string
// a schema measures or matches.
size_t endOfAscii(std::string_view text, size_t i) {
  while (i + 8 <= text.size()) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & kHighBits) break;
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

// The bytes from `i` on, without the bounds check of substr().
std::string_view from(std::string_view text, size_t i) { return {text.data() + i, text.size() - i}; }

}  // namespace

void append(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

size_t findInvalid(std::string_view text) {
  size_t i = 0;
  while ((i = endOfAscii(text, i)) < text.size()) {
    const size_t length = decode(from(text, i)).length;
    if (length == 0) return i;
    i += length;
  }
  return i;
}

std::string replaceInvalid(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t i = 0;
  while (i < text.size()) {
    const size_t length = decode(from(text, i)).length;
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

uint64_t countCodePoints(std::string_view text) {
  uint64_t count = 0;
  size_t i = 0;
  for (;;) {
    const size_t asciiEnd = endOfAscii(text, i);
    count += asciiEnd - i;
    i = asciiEnd;
    if (i >= text.size()) return count;
    const size_t length = decode(from(text, i)).length;
    i += length == 0 ? 1 : length;
    ++count;
  }
}

}  // namespace vmfv::utf8
