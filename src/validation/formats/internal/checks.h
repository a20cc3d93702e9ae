// Internal to the formats module: use format_check.h instead.
//
// One test per format family, each taking the whole string. They are kept
// apart from the table so that tests can reach the hand-written pieces that
// stand in for an expression (host names, template braces) and compare them
// with the expression itself.
#pragma once

#include <string_view>

namespace vmfv::formats::internal {

// Calendar dates, times of day with an optional zone, and their combination.
bool isDate(std::string_view text);
bool isTime(std::string_view text);
bool isDateTime(std::string_view text);

// Exactly one RFC 5322 mailbox (name-addr or bare address, RFC 6532 UTF-8
// allowed), with nothing before or after it but comments and folding white
// space. The obsolete forms of RFC 5322 section 4 are rejected.
bool isMailbox(std::string_view text);

// Dot-separated labels of letters, digits and inner hyphens, 1 to 63 bytes
// each, under 256 bytes in all.
bool isHostname(std::string_view text);

// An IP address text: dotted IPv4, or IPv6 as in RFC 4291 section 2.2 with
// "::" and a dotted IPv4 tail allowed, no zone.
bool isIpAddress(std::string_view text);

// URI family; each needs the reference parser and rejects any '\'.
bool isAbsoluteUri(std::string_view text);
bool isUriReference(std::string_view text);
bool isUriTemplate(std::string_view text);

// Exactly the strings that ^([^{]*({[^}]*})?)*$ matches: outside a brace
// anything goes, inside one anything but '}' goes (a second '{' included),
// and the text must not end inside a brace.
bool hasClosedBraces(std::string_view text);

}  // namespace vmfv::formats::internal
