// IP address texts: dotted IPv4 (four decimal fields 0-255, no leading
// zeros) and the IPv6 text forms of RFC 4291 section 2.2 (eight groups of
// one to four hex digits, one "::" standing for at least one zero group, a
// dotted IPv4 tail for the last 32 bits). Zones ("%eth0") and brackets are
// not part of an address text and fail.
#include <cstddef>
#include <string_view>

#include "validation/formats/internal/checks.h"

namespace vmfv::formats::internal {

namespace {

constexpr int kIpv6Groups = 8;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDottedIpv4(std::string_view text) {
  size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (pos == text.size() || text[pos] != '.') return false;
      ++pos;
    }
    size_t start = pos;
    int value = 0;
    while (pos < text.size() && isDigit(text[pos]) && pos - start < 3) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    size_t length = pos - start;
    if (length == 0 || value > 255 || (length > 1 && text[start] == '0')) return false;
  }
  return pos == text.size();
}

bool isIpv6(std::string_view text) {
  size_t pos = 0;
  int groups = 0;
  bool compressed = false;
  if (text.starts_with("::")) {
    compressed = true;
    pos = 2;
    if (pos == text.size()) return true;
  }
  for (;;) {
    size_t end = text.find(':', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view field = text.substr(pos, end - pos);
    if (field.find('.') != std::string_view::npos) {
      // The dotted tail fills two groups and must close the text.
      if (end != text.size() || !isDottedIpv4(field)) return false;
      groups += 2;
    } else {
      if (field.empty() || field.size() > 4) return false;
      for (char c : field) {
        if (!isHexDigit(c)) return false;
      }
      ++groups;
    }
    if (groups > kIpv6Groups) return false;
    if (end == text.size()) break;
    pos = end + 1;
    if (pos < text.size() && text[pos] == ':') {
      if (compressed) return false;  // "::" at most once
      compressed = true;
      ++pos;
      if (pos == text.size()) break;
    }
    // A single ':' at the end leaves an empty field, which fails above.
  }
  // "::" must stand for at least one group.
  return compressed ? groups < kIpv6Groups : groups == kIpv6Groups;
}

}  // namespace

bool isIpAddress(std::string_view text) { return isDottedIpv4(text) || isIpv6(text); }

}  // namespace vmfv::formats::internal
