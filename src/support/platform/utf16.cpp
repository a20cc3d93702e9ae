/*
 * Converts between UTF-8 and UTF-16 and finds where a long UTF-16 text may be cut, with no state
 * kept between calls.
 */
#include "support/platform/utf16.h"

#include "support/utf8.h"

namespace vmfv::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const utf8::Sequence sequence = utf8::decodeAllowingSurrogates(text.substr(i));
    if (sequence.length == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t cp = sequence.codePoint;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here: its upper bits, 0x3D, give 0xD83D and its low ten bits, 0x200,
      // give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));  // a lone surrogate included
    }
    i += sequence.length;
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // Passes the low half; the loop's own step passes the high one.
      ++i;
    }
    utf8::append(out, cp);
  }
  return out;
}

size_t utf16PieceLength(std::u16string_view text, size_t most) {
  if (text.size() <= most) return text.size();
  // Needs `most` of at least 1; the return above ensures that text[most] exists.
  const bool highBefore = text[most - 1] >= 0xD800 && text[most - 1] <= 0xDBFF;
  const bool lowAfter = text[most] >= 0xDC00 && text[most] <= 0xDFFF;
  // With `most` 1 a pair is parted after all, since a length of 0 would give the caller no
  // progress.
  return most > 1 && highBefore && lowAfter ? most - 1 : most;
}

}  // namespace vmfv::platform
