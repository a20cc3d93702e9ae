// Host names: labels of letters, digits and inner hyphens joined by single
// dots. Written by hand instead of running the equivalent expression
//   ^([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])(\.(same))*$
// because one pass over the bytes is far cheaper; a test compares the two.
#include <cstddef>
#include <string_view>

#include "validation/formats/internal/checks.h"

namespace vmfv::formats::internal {

namespace {

constexpr size_t kMaxHostnameBytes = 255;
constexpr size_t kMaxLabelBytes = 63;

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isHostname(std::string_view text) {
  if (text.size() > kMaxHostnameBytes) return false;
  size_t pos = 0;
  for (;;) {
    size_t start = pos;
    while (pos < text.size() && text[pos] != '.') {
      if (!isLetterOrDigit(text[pos]) && text[pos] != '-') return false;
      ++pos;
    }
    size_t length = pos - start;
    if (length == 0 || length > kMaxLabelBytes) return false;
    if (text[start] == '-' || text[pos - 1] == '-') return false;
    if (pos == text.size()) return true;
    ++pos;  // the dot; an empty label after it (a final dot) fails above
  }
}

}  // namespace vmfv::formats::internal
