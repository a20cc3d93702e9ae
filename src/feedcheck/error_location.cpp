#include "feedcheck/error_location.h"

#include <algorithm>

#include "support/text_position.h"

namespace vmfv::feedcheck {

ErrorLocation findLineAndCharacter(std::string_view text, int64_t offset) {
  const int64_t length = static_cast<int64_t>(text.size());
  ErrorLocation loc;

  const TextPosition position = locateOffset(text, offset);
  loc.line = position.line;
  loc.character = position.column;
  const char* base = text.data();

  // Offsets outside 0..length+1 never come from the check; they are clamped
  // here only so that no slice can leave the text.
  const int64_t start = std::clamp<int64_t>(offset - kExcerptReach, 0, length);
  const int64_t end = std::clamp<int64_t>(offset + kExcerptReach, start, length);
  loc.context.assign(base + start, static_cast<size_t>(end - start));
  if (offset < length) {
    loc.context.push_back('\n');
    loc.context.append(static_cast<size_t>(std::max<int64_t>(offset - start, 0)), ' ');
    loc.context.push_back('^');
  }
  return loc;
}

}  // namespace vmfv::feedcheck
