// Texts as JSON string literals, for the json report.
//
//   std::string out;
//   appendJsonString(out, "a \"b\"\n");   // "\"a \\\"b\\\"\\n\""
#pragma once

#include <string>
#include <string_view>

namespace vmfv::report::internal {

// Appends `text` between double quotes: '"' and '\\' after a backslash, the
// control characters below U+0020 as \b \f \n \r \t or \u00XX, every other
// character as it is. The feed's strings may hold any byte (the syntax check
// does not ask for UTF-8), but a JSON text must be UTF-8 (RFC 8259 section
// 8.1): each byte that does not belong to a well-formed UTF-8 sequence is
// written as U+FFFD, the replacement character.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace vmfv::report::internal
