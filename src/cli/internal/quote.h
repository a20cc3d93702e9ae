// Internal to cli/: use cli/options.h instead.
//
// Quoting of a command-line value for the option parser's messages, so that a
// value holding quotes, control bytes or broken UTF-8 still prints as one
// readable line:
//
//   quoteValue("yes")        -> "yes"   (the quotes are part of the result)
//   quoteValue("\xe2\x80\x8bno") -> "\u200bno"   (a zero width space is not printable)
#pragma once

#include <string>
#include <string_view>

namespace vmfv::cli::internal {

// The value between double quotes. A backslash goes before '"' and '\';
// BEL BS FF LF CR TAB VT become \a \b \f \n \r \t \v; other bytes below 0x20,
// 0x7F and every byte that is not part of a well-formed UTF-8 sequence
// (RFC 3629: no overlong forms, no surrogates, nothing beyond U+10FFFF) become
// \xhh; other unprintable characters become \uhhhh, or \Uhhhhhhhh beyond
// U+FFFF. Printable characters stay as they are. Hex digits are lower case.
std::string quoteValue(std::string_view value);

}  // namespace vmfv::cli::internal
