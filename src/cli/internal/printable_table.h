// Internal to cli/: use cli/options.h instead.
//
// The code points that a quoted option value shows as they are, as sorted,
// disjoint, inclusive ranges. The table is generated from the Unicode
// character database by make_printable_table.py; see there for what counts as
// printable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vmfv::cli::internal {

struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

extern const CodePointRange kPrintableRanges[];
extern const size_t kPrintableRangeCount;

// True for letters, marks, numbers, punctuation, symbols and U+0020; false
// for everything else, including values beyond U+10FFFF.
bool isPrintable(uint32_t codePoint);

}  // namespace vmfv::cli::internal
