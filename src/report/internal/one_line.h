// Texts of the feed kept on one line of a report meant for a terminal or a
// log reader: the lines and summary styles.
//
//   std::string out;
//   appendOnOneLine(out, "a\nb\x1b[7m");   // a\nb\x1b[7m, as 13 plain characters
#pragma once

#include <string>
#include <string_view>

namespace vmfv::report::internal {

// Appends `text` with every control byte escaped: BEL BS TAB LF VT FF CR as
// \a \b \t \n \v \f \r, the other bytes below 0x20 and 0x7F as \xhh (lower
// case). A member name, a path or a message can then neither end its line,
// so that it passes for a report line of its own, nor send the terminal an
// escape sequence. Every other byte, a backslash and bytes beyond ASCII
// included, stays as it is: a path as typed must still name its file.
void appendOnOneLine(std::string& out, std::string_view text);

}  // namespace vmfv::report::internal
