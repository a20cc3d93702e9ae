// Internal to the formats module: use format_check.h or regex.h instead.
//
// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no
// surrogates, nothing beyond U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vmfv::formats::internal {

// Bytes of the well-formed character that starts at `pos` (1 for ASCII), or
// 0 when the bytes there do not form one. `pos` must be inside the text.
inline size_t utf8SequenceLength(std::string_view s, size_t pos) {
  auto byte = [&](size_t i) -> unsigned { return static_cast<unsigned char>(s[pos + i]); };
  auto inRange = [&](size_t i, unsigned lo, unsigned hi) {
    return pos + i < s.size() && byte(i) >= lo && byte(i) <= hi;
  };
  unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return inRange(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    unsigned lo = lead == 0xE0 ? 0xA0 : 0x80;  // E0 80..9F would be overlong
    unsigned hi = lead == 0xED ? 0x9F : 0xBF;  // ED A0..BF would be a surrogate
    return inRange(1, lo, hi) && inRange(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    unsigned lo = lead == 0xF0 ? 0x90 : 0x80;  // F0 80..8F would be overlong
    unsigned hi = lead == 0xF4 ? 0x8F : 0xBF;  // F4 90.. would pass U+10FFFF
    return inRange(1, lo, hi) && inRange(2, 0x80, 0xBF) && inRange(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Position of the first byte that does not start a well-formed character,
// or the size of the text when it is all well-formed.
inline size_t findInvalidUtf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    size_t n = utf8SequenceLength(s, pos);
    if (n == 0) return pos;
    pos += n;
  }
  return pos;
}

// The text with each byte that does not start a well-formed character
// replaced by U+FFFD, so that such bytes read as one (unknown) character
// each.
inline std::string replaceInvalidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t pos = 0;
  while (pos < s.size()) {
    size_t n = utf8SequenceLength(s, pos);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++pos;
    } else {
      out.append(s.data() + pos, n);
      pos += n;
    }
  }
  return out;
}

}  // namespace vmfv::formats::internal
