// UTF-8 as RFC 3629 defines it (section 4): no overlong forms, no encoded
// surrogates, nothing beyond U+10FFFF. The texts the program handles need not
// be well-formed (a feed's strings may hold any byte), so every reader here
// takes the same line on the rest: each byte that does not belong to a
// well-formed sequence stands alone, as one unknown character. A cut or
// broken sequence thus never swallows the well-formed character after it.
//
//   utf8::decode("\xC3\xA9!")     // {U+00E9, 2}
//   utf8::decode("\xC0\xAF")      // {0, 0}: overlong, the byte C0 stands alone
//   utf8::countCodePoints("h\xC3\xA9\xFF")   // 3
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vmfv::utf8 {

// One sequence read from the start of a text. A length of 0 means the first
// byte does not start a well-formed sequence.
struct Sequence {
  char32_t codePoint = 0;
  size_t length = 0;
};

namespace detail {

// The ranges of RFC 3629 section 4 for a lead byte of 0x80 or more; with
// `allowSurrogates`, ED A0..BF is accepted too (the surrogate code points
// U+D800..U+DFFF, which carry the unpaired units of Windows names).
template <bool allowSurrogates>
inline Sequence decodeMultiByte(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  size_t length;
  char32_t codePoint;
  unsigned char low = 0x80;   // bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;                       // E0 80..9F would be overlong
    if (lead == 0xED && !allowSurrogates) high = 0x9F;  // ED A0..BF is a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // F0 80..8F would be overlong
    if (lead == 0xF4) high = 0x8F;  // F4 90.. would pass U+10FFFF
  } else {
    return {};  // a continuation byte, C0, C1 or F5..FF
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return {};
  codePoint = (codePoint << 6) | (at(1) & 0x3Fu);
  for (size_t i = 2; i < length; ++i) {
    if ((at(i) & 0xC0u) != 0x80u) return {};
    codePoint = (codePoint << 6) | (at(i) & 0x3Fu);
  }
  return {codePoint, length};
}

}  // namespace detail

// The well-formed sequence at the start of `bytes`, which must not be empty.
inline Sequence decode(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
  return detail::decodeMultiByte<false>(bytes);
}

// As decode(), but an encoded surrogate (ED A0 80 to ED BF BF) is a sequence
// of its own: the "WTF-8" form in which the platform layer carries the
// unpaired surrogates that Windows names may hold.
inline Sequence decodeAllowingSurrogates(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
  return detail::decodeMultiByte<true>(bytes);
}

// Appends the UTF-8 form of a code point up to U+10FFFF (a surrogate code
// point gets the three bytes of its WTF-8 form).
void append(std::string& out, char32_t codePoint);

// Position of the first byte that does not belong to a well-formed
// sequence, or the size of the text when there is none.
size_t findInvalid(std::string_view text);

// The text with each byte that does not belong to a well-formed sequence
// replaced by U+FFFD, the replacement character.
std::string replaceInvalid(std::string_view text);

// Code points of the text: each well-formed sequence counts as one, and so
// does each byte that does not belong to one, so the count never exceeds the
// length in bytes.
uint64_t countCodePoints(std::string_view text);

}  // namespace vmfv::utf8
