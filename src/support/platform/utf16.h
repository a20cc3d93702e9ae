// UTF-8 <-> UTF-16, for the system calls of Windows, which take and give
// text as 16-bit units.
//
// The program works in UTF-8 throughout. Windows file names and command-line
// arguments are sequences of 16-bit units that need not be valid UTF-16: an
// unpaired surrogate is allowed. Such a unit is carried in UTF-8 as the three
// bytes its code point would have (the "WTF-8" form), so that every name the
// system hands out comes back to it unchanged.
//
//   std::u16string wide = utf16FromUtf8("C:\\feeds\\caf\xC3\xA9.json");
//   std::string narrow = utf8FromUtf16(wide);  // the same bytes again
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vmfv::platform {

// Each UTF-8 sequence (surrogate code points included) becomes its UTF-16
// units; each byte that starts no valid sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

// Each pair of surrogates becomes its code point, every other unit its own
// code point, in UTF-8.
std::string utf8FromUtf16(std::u16string_view text);

// How many of the first units of `text` to hand to a call that takes at most
// `most` (at least 1) at a time: all of them when they fit, else `most`, or
// one fewer where that would part the two halves of a surrogate pair (a
// console shows each half alone as a character that cannot be shown).
size_t utf16PieceLength(std::u16string_view text, size_t most);

}  // namespace vmfv::platform
