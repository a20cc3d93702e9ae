// A text between double quotes with backslash escapes, so that a value
// holding quotes, control bytes or broken UTF-8 still prints as one readable
// line: the form in which the option parser's messages show a value and the
// failure texts of references and downloads show an address.
//
//   quoteText("yes")                 -> "yes"   (the quotes are part of the result)
//   quoteText("\xe2\x80\x8bno")      -> "\u200bno"   (a zero width space is not printable)
//   quoteText("a\xffb")              -> "a\xffb"
#pragma once

#include <string>
#include <string_view>

namespace vmfv {

// The text between double quotes. A backslash goes before '"' and '\';
// BEL BS FF LF CR TAB VT become \a \b \f \n \r \t \v; other bytes below 0x20,
// 0x7F and every byte that does not belong to a well-formed UTF-8 sequence
// (utf8.h) become \xhh; other characters that are not printable
// (printable.h) become \uhhhh, or \Uhhhhhhhh beyond U+FFFF. Printable
// characters stay as they are. Hex digits are lower case.
std::string quoteText(std::string_view text);

}  // namespace vmfv
