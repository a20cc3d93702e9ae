#include "support/printable.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace vmfv {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The printable code points as sorted, disjoint, inclusive ranges, generated
// from the Unicode character database by make_printable_ranges.py.
constexpr CodePointRange kPrintableRanges[] = {
#include "support/printable_ranges.inc"
};

constexpr bool sortedAndSeparate() {
  for (size_t i = 0; i < std::size(kPrintableRanges); ++i) {
    if (kPrintableRanges[i].first > kPrintableRanges[i].last || kPrintableRanges[i].last > 0x10FFFF) return false;
    // Touching neighbours would have been one range.
    if (i > 0 && kPrintableRanges[i].first <= kPrintableRanges[i - 1].last + 1) return false;
  }
  return true;
}
static_assert(sortedAndSeparate(), "the binary search needs sorted, separate ranges");

}  // namespace

bool isPrintable(char32_t codePoint) {
  if (codePoint < 0x80) return codePoint >= 0x20 && codePoint < 0x7F;
  const auto* end = std::end(kPrintableRanges);
  // The first range whose last code point is not below the one asked for.
  const auto* range = std::lower_bound(std::begin(kPrintableRanges), end, codePoint,
                                       [](const CodePointRange& r, char32_t cp) { return r.last < cp; });
  return range != end && range->first <= codePoint;
}

}  // namespace vmfv
