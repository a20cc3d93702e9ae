/*
 * Checks the quoted form that quoteValue gives to byte strings, then the range table and the
 * isPrintable lookup for code points. The quoting cases compare the whole result for well-formed
 * text, control bytes and malformed sequences. The table tests check the order of the ranges
 * themselves, then probe single code points on both sides of category boundaries.
 */
#include "cli/internal/quote.h"

#include <gtest/gtest.h>

#include "cli/internal/printable_table.h"

namespace vmfv::cli::internal {
namespace {

TEST(QuoteValueTest, EscapesWhatCannotBeShown) {
  struct Case {
    const char* name;
    std::string input;
    std::string quoted;
  };
  // The control byte case passes its length, 5, because a plain literal would end at its leading
  // NUL. "a\xFF" "b" is split because a hex escape takes in all hex digits after it, and b is one.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain ASCII", "yes", R"("yes")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"named control escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other control bytes and DEL", std::string("\x00\x01\x1b\x1f\x7f", 5), R"("\x00\x01\x1b\x1f\x7f")"},
      {"space and apostrophe stay", "a 'b'", R"("a 'b'")"},
      {"letters beyond ASCII stay", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\""},
      {"combining mark stays", "e\xCC\x81", "\"e\xCC\x81\""},
      {"symbol beyond the BMP stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"replacement character stays", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"C1 control", "\xC2\x80", R"("\u0080")"},
      {"no-break space", "\xC2\xA0", R"("\u00a0")"},
      {"soft hyphen", "\xC2\xAD", R"("\u00ad")"},
      {"unassigned U+0378", "\xCD\xB8", R"("\u0378")"},
      {"zero width space", "\xE2\x80\x8B", R"("\u200b")"},
      {"line separator", "\xE2\x80\xA8", R"("\u2028")"},
      {"ideographic space", "\xE3\x80\x80", R"("\u3000")"},
      {"private use", "\xEE\x80\x80", R"("\ue000")"},
      {"byte order mark", "\xEF\xBB\xBF", R"("\ufeff")"},
      {"tag character beyond the BMP", "\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"last code point", "\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},
      {"stray continuation byte", "\x80", R"("\x80")"},
      {"byte never used in UTF-8", "a\xFF" "b", R"("a\xffb")"},
      {"overlong two-byte form", "\xC0\xAF", R"("\xc0\xaf")"},
      {"overlong three-byte form", "\xE0\x80\xAF", R"("\xe0\x80\xaf")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"cut sequence before ASCII", "\xE2\x82" "a", R"("\xe2\x82a")"},
      {"cut sequence before a whole one", "\xE2\x82\xE2\x82\xAC", "\"\\xe2\\x82\xE2\x82\xAC\""},
      {"cut sequence at the end", "x\xF0\x9F\x98", R"("x\xf0\x9f\x98")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoteValue(c.input), c.quoted);
  }
}

// The generated table is what the binary search relies on: sorted, each
// range well-formed, and neighbours never touching (they would have been
// merged), all within the code space.
TEST(PrintableTableTest, RangesAreSortedAndSeparate) {
  // With an empty table the loop below would pass without checking anything.
  ASSERT_GT(kPrintableRangeCount, 0u);
  for (size_t i = 0; i < kPrintableRangeCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(kPrintableRanges[i].first, kPrintableRanges[i].last);
    EXPECT_LE(kPrintableRanges[i].last, 0x10FFFFu);
    if (i > 0) {
      // The gap must hold at least one code point: a range ending at 0xAC may be followed by one
      // starting at 0xAE, but not at 0xAD.
      EXPECT_GT(kPrintableRanges[i].first, kPrintableRanges[i - 1].last + 1);
    }
  }
}

TEST(PrintableTableTest, BoundariesOfTheCategories) {
  struct Case {
    uint32_t codePoint;
    bool printable;
  };
  const Case cases[] = {
      {0x1F, false}, {0x20, true},    {0x7E, true},     {0x7F, false},    {0x9F, false},
      {0xA0, false}, {0xA1, true},    {0xAC, true},     {0xAD, false},    {0xAE, true},
      {0xD7FF, false}, {0xD800, false}, {0xDFFF, false}, {0xFFFD, true},  {0xFFFF, false},
      {0x10000, true}, {0x1F600, true}, {0x10FFFF, false}, {0x110000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePoint);
    EXPECT_EQ(isPrintable(c.codePoint), c.printable);
  }
}

}  // namespace
}  // namespace vmfv::cli::internal
