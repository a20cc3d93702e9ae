/*
 * Checks the turning of byte offsets into lines and columns, both counted from 1. Small texts fix
 * the rules for a single offset; a large one then compares the lookup of many offsets with the
 * single lookup, which serves as the reference.
 */
#include "support/text_position.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vmfv {
namespace {

TEST(TextPositionTest, LineFeedsEndLinesColumnsCountBytes) {
  struct Row {
    const char* name;
    std::string text;
    int64_t offset;
    TextPosition expected;
  };
  const Row rows[] = {
      {"empty text", "", 0, {1, 1}},
      {"first byte", "ab\ncd", 0, {1, 1}},
      {"the line feed is on its line", "ab\ncd", 2, {1, 3}},
      {"after a line feed", "ab\ncd", 3, {2, 1}},
      {"end of the text", "ab\ncd", 5, {2, 3}},
      {"one past the end", "ab\ncd", 6, {2, 4}},
      {"text ending in a line feed", "ab\n", 3, {2, 1}},
      {"carriage return is a byte", "a\r\nb\rc", 5, {2, 3}},
      {"bytes, not characters", "\xC3\xA9t\xC3\xA9", 5, {1, 6}},
      {"empty lines", "\n\n\n", 3, {4, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(locateOffset(row.text, row.offset), row.expected);
  }
}

// Many offsets, in any order, in one pass: each as if located alone.
TEST(TextPositionTest, ManyOffsetsInAnyOrder) {
  // Several megabytes, so that the pass goes through the text in steps.
  std::string text;
  // Lines of 0 to 96 bytes before the line feed, so that line starts fall at uneven distances.
  for (int i = 0; text.size() < (size_t{5} << 20); ++i) text += std::string(static_cast<size_t>(i % 97), 'x') + "\n";
  const int64_t size = static_cast<int64_t>(text.size());
  // Unsorted, with 17 twice and one offset outside the text at either end; results must keep this
  // order and number.
  const std::vector<int64_t> offsets = {size - 1, 0, 3000000, 17, 17, size, 1048576, 1048575, -1, size + 1, 2};
  const Bytes bytes{std::string(text)};
  const std::vector<TextPosition> found = locateOffsets(bytes, offsets);
  ASSERT_EQ(found.size(), offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    SCOPED_TRACE(offsets[i]);
    // The end of the text itself still has a position.
    if (offsets[i] < 0 || offsets[i] > size) {
      EXPECT_FALSE(found[i].known());
    } else {
      EXPECT_EQ(found[i], locateOffset(text, offsets[i]));
    }
  }
  EXPECT_TRUE(locateOffsets(bytes, {}).empty());
}

}  // namespace
}  // namespace vmfv
