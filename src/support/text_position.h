// Lines and columns of byte offsets in a text.
//
// Lines end at line feeds only (a carriage return is an ordinary byte), and
// columns count bytes from 1: the position of offset n is line 1 plus the
// line feeds before n, and column n minus the offset just past the last of
// them, plus 1. The syntax check's fault report and the located violations
// of the report count alike through these two functions.
//
//   TextPosition p = locateOffset("{\n  \"a\": 1}", 9);          // line 2, column 8
//   std::vector<TextPosition> all = locateOffsets(feedBytes, offsets);
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "support/bytes.h"

namespace vmfv {

struct TextPosition {
  int64_t line = 0;    // from 1; 0 when not known
  int64_t column = 0;  // from 1; 0 when not known
  bool known() const { return line > 0; }
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The position of `offset`. Offsets beyond the text count the line feeds of
// the whole text and go on counting columns past its end (the syntax check
// reports a fault one past the end this way); a negative offset is on line
// 1 and counts columns from there.
TextPosition locateOffset(std::string_view text, int64_t offset);

// The positions of many offsets, in their order, in one pass over the text
// up to the largest of them; a mapped text is read through a window of its
// pages, so memory grows with the number of offsets, not with the text.
// Offsets outside 0..size are not known. When the file behind the mapping
// changed meanwhile (Bytes::damaged), none is known.
std::vector<TextPosition> locateOffsets(const Bytes& text, std::span<const int64_t> offsets);

}  // namespace vmfv
