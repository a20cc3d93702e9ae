// Turns a fault offset into a line, a character and an excerpt with a caret.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vmfv::feedcheck {

// The excerpt shows up to this many bytes on each side of the offset.
inline constexpr int64_t kExcerptReach = 50;

struct ErrorLocation {
  int64_t line = 1;
  int64_t character = 1;
  std::string context;  // up to 50 bytes each side of the offset, plus "\n" + spaces + "^" when offset < length
};

// Handles every offset from 0 to text.size() + 1. Only line feeds end lines.
ErrorLocation findLineAndCharacter(std::string_view text, int64_t offset);

}  // namespace vmfv::feedcheck
