// The quoted form of texts in messages, and the printability table under it.
#include "support/quote.h"

#include <gtest/gtest.h>

#include <string>

#include "support/printable.h"

namespace vmfv {
namespace {

TEST(QuoteText, EscapesWhatCannotBeShown) {
  struct Case {
    const char* name;
    std::string input;
    std::string quoted;
  };
  // The input with a NUL gives its length, 5, because a plain literal would end at the first zero
  // byte. Literals such as "a\xFF" "b" are split because a hex escape takes in all hex digits that
  // follow, and b is one. Rows that expect real bytes beyond ASCII use ordinary literals, since a
  // raw one would keep \x as typed.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain ASCII", "yes", R"("yes")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"named control escapes", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other control bytes and DEL", std::string("\x00\x01\x1b\x1f\x7f", 5), R"("\x00\x01\x1b\x1f\x7f")"},
      {"space and apostrophe stay", "a 'b'", R"("a 'b'")"},
      {"letters beyond ASCII stay", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "\"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\""},
      {"combining mark stays", "e\xCC\x81", "\"e\xCC\x81\""},
      {"emoji stays", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"replacement character stays", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"Unicode 15 symbol stays", "\xF0\x9F\x9B\x9C", "\"\xF0\x9F\x9B\x9C\""},
      {"Unicode 15 ideograph stays", "\xF0\xB1\x8D\x90", "\"\xF0\xB1\x8D\x90\""},
      {"C1 control", "\xC2\x85", R"("\u0085")"},
      {"no-break space", "\xC2\xA0", R"("\u00a0")"},
      {"soft hyphen", "\xC2\xAD", R"("\u00ad")"},
      {"unassigned U+0378", "\xCD\xB8", R"("\u0378")"},
      {"unassigned beyond the BMP", "\xF0\x9F\xAB\xBF", R"("\U0001faff")"},
      {"zero width space", "\xE2\x80\x8B", R"("\u200b")"},
      {"line separator", "\xE2\x80\xA8", R"("\u2028")"},
      {"ideographic space", "\xE3\x80\x80", R"("\u3000")"},
      {"private use", "\xEE\x80\x80", R"("\ue000")"},
      {"private use, plane 15", "\xF3\xB0\x80\x80", R"("\U000f0000")"},
      {"noncharacter", "\xEF\xB7\x90", R"("\ufdd0")"},
      {"byte order mark", "\xEF\xBB\xBF", R"("\ufeff")"},
      {"tag character", "\xF3\xA0\x80\x81", R"("\U000e0001")"},
      {"last code point", "\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},
      {"stray continuation byte", "\x80", R"("\x80")"},
      {"byte never used in UTF-8", "a\xFF" "b", R"("a\xffb")"},
      {"overlong two-byte form", "\xC0\x80", R"("\xc0\x80")"},
      {"overlong three-byte form", "\xE0\x80\x80", R"("\xe0\x80\x80")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      {"cut sequence before ASCII", "\xE2\x82" "a", R"("\xe2\x82a")"},
      {"cut sequence before a whole one", "\xE2\x82\xE2\x82\xAC", "\"\\xe2\\x82\xE2\x82\xAC\""},
      {"cut sequence at the end", "x\xF0\x9F\x98", R"("x\xf0\x9f\x98")"},
  };
  // The trace shows the row's name, as the input itself may hold control bytes or malformed UTF-8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoteText(c.input), c.quoted);
  }
}

// Of the space characters here U+0020 alone is printable; U+00A0, U+1680, U+202F and U+3000 are
// not.
TEST(IsPrintable, BoundariesOfTheCategories) {
  struct Case {
    // Wide enough for 0x110000, one past the last code point, which must give false.
    uint32_t codePoint;
    bool printable;
  };
  // Neighbours on both sides of an edge pin it down: 0xAC and 0xAE are printable, 0xAD between
  // them is not.
  const Case cases[] = {
      {0x00, false},    {0x1F, false},    {0x20, true},      {0x7E, true},     {0x7F, false},
      {0x9F, false},    {0xA0, false},    {0xA1, true},      {0xAC, true},     {0xAD, false},
      {0xAE, true},     {0x0377, true},   {0x0378, false},   {0x037A, true},   {0x1680, false},
      {0x2027, true},   {0x2028, false},  {0x2029, false},   {0x202F, false},  {0x3000, false},
      {0xD7FF, false},  {0xD800, false},  {0xDFFF, false},   {0xE000, false},  {0xF8FF, false},
      {0xF900, true},   {0xFDD0, false},  {0xFFFD, true},    {0xFFFF, false},  {0x10000, true},
      {0x1F600, true},  {0x1F6DC, true},  {0x1FAFF, false},  {0x323AF, true},  {0x323B0, false},
      {0xE0100, true},  {0xF0000, false}, {0x10FFFF, false}, {0x110000, false},
  };
  for (const Case& c : cases) {
    // Hexadecimal, so that a failure can be looked up in the table as it is written.
    SCOPED_TRACE(testing::Message() << std::hex << c.codePoint);
    EXPECT_EQ(isPrintable(c.codePoint), c.printable);
  }
}

}  // namespace
}  // namespace vmfv
