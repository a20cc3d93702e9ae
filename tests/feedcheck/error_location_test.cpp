/*
 * Checks how a byte offset into a text becomes a line, a character and an excerpt with a caret.
 * Line and character count from 1, in bytes, and an offset may lie as far as one past the end. One
 * test compares fixed answers for chosen texts; the other walks through a short text and keeps its
 * own line count beside the results.
 */
#include "feedcheck/error_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmfv::feedcheck {
namespace {

struct Case {
  std::string name;
  std::string text;
  int64_t offset;
  int64_t line;
  int64_t character;
  std::string context;
};

// The spaces count from the excerpt's first byte, not from the start of the current line: in the
// "second line" case below, offset 3 takes 3 spaces although its character is 2.
std::string caret(int spaces) {
  std::string out = "\n";
  out.append(static_cast<size_t>(spaces), ' ');
  return out + "^";
}

TEST(FindLineAndCharacter, LineCharacterAndExcerpt) {
  // Long enough to be cut on both sides: offset 190 of these 200 bytes shows bytes 140 to 199, 60
  // in all, with the caret after 50 spaces.
  const std::string longLine = std::string(100, 'a') + std::string(100, 'b');
  const std::vector<Case> cases = {
      {"offset 0 of an empty text", "", 0, 1, 1, ""},
      {"offset 0 of a text", "abc", 0, 1, 1, "abc" + caret(0)},
      {"inside the first line", "[1, x]", 5, 1, 6, "[1, x]" + caret(5)},
      {"the end of the text", "[1", 2, 1, 3, "[1"},
      {"one past the end", "1e400", 6, 1, 7, "1e400"},
      {"after a final line feed", "[1\n", 3, 2, 1, "[1\n"},
      {"just after a line feed", "[\"abc\ndef\"]", 6, 2, 1, "[\"abc\ndef\"]" + caret(6)},
      {"second line", "{\nx\n", 3, 2, 2, "{\nx\n" + caret(3)},
      {"third line, a line feed counted before the offset", "[\n  1e999\n]", 10, 3, 1,
       "[\n  1e999\n]" + caret(10)},
      {"carriage returns are ordinary bytes", "{\r\n\"a\":\rx}", 8, 2, 6,
       "{\r\n\"a\":\rx}" + caret(8)},
      {"a cut UTF-8 sequence stays as it is", "\xC3\xA9\xC3\xA9", 3, 1, 4,
       "\xC3\xA9\xC3\xA9" + caret(3)},
      {"long line: 50 bytes each side", longLine, 100, 1, 101,
       std::string(50, 'a') + std::string(50, 'b') + caret(50)},
      {"long line near its start", longLine, 20, 1, 21, std::string(70, 'a') + caret(20)},
      {"long line near its end", longLine, 190, 1, 191, std::string(60, 'b') + caret(50)},
      {"the end of a long text", longLine, 200, 1, 201, std::string(50, 'b')},
      {"one past the end of a long text", longLine, 201, 1, 202, std::string(49, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ErrorLocation loc = findLineAndCharacter(c.text, c.offset);
    EXPECT_EQ(loc.line, c.line);
    EXPECT_EQ(loc.character, c.character);
    EXPECT_EQ(loc.context, c.context);
  }
}

TEST(FindLineAndCharacter, EveryOffsetOfATextIsHandled) {
  const std::string text = "{\n  \"a\": [1,\r\n 2]\n}\n";
  int64_t line = 1;
  int64_t lineStart = 0;
  for (int64_t n = 0; n <= static_cast<int64_t>(text.size()) + 1; ++n) {
    SCOPED_TRACE(n);
    // An offset opens a new line once the byte before it is a line feed; the upper bound keeps n -
    // 1 on a byte of the text.
    if (n > 0 && n <= static_cast<int64_t>(text.size()) &&
        text[static_cast<size_t>(n - 1)] == '\n') {
      ++line;
      lineStart = n;
    }
    const ErrorLocation loc = findLineAndCharacter(text, n);
    EXPECT_EQ(loc.line, line);
    EXPECT_EQ(loc.character, n - lineStart + 1);
    // The text is shorter than 50 bytes, so the excerpt is the whole of it; from its end on there
    // is no byte to mark and so no caret.
    const bool inside = n < static_cast<int64_t>(text.size());
    EXPECT_EQ(loc.context, inside ? text + caret(static_cast<int>(n)) : text);
  }
}

}  // namespace
}  // namespace vmfv::feedcheck
