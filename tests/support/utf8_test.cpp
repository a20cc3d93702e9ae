// The one UTF-8 reader every text check relies on (quoting, code point
// counts, pattern input, the json report, Windows names): well-formed
// sequences as RFC 3629 section 4 allows them, and every other byte alone.
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vmfv::utf8 {
namespace {

// One input for the decoder and the sequence expected at its front; bytes after that sequence are
// not part of the length.
struct DecodeCase {
  const char* name;
  std::string bytes;
  // Left 0 where the length is 0, and not compared there. NUL also has 0 here, so the length alone
  // tells a failure from a code point.
  char32_t codePoint;
  size_t length;  // 0: not well-formed
};

// The rows sit on the edges of each length. E0 A0 80 is 0x800, the first value that needs three
// bytes; E0 9F BF would come to 0x7FF, which fits in two, so it is overlong. F4 8F BF BF is
// 0x10FFFF, and F4 90 80 80 would be 0x110000.
const DecodeCase kDecodeCases[] = {
    {"ASCII letter", "A", U'A', 1},
    {"NUL", std::string(1, '\0'), 0, 1},
    {"DEL", "\x7F", 0x7F, 1},
    {"first two-byte", "\xC2\x80", 0x80, 2},
    {"e acute, then more", "\xC3\xA9x", 0xE9, 2},
    {"last two-byte", "\xDF\xBF", 0x7FF, 2},
    {"unassigned U+0378", "\xCD\xB8", 0x378, 2},
    {"combining acute", "\xCC\x81", 0x301, 2},
    {"first three-byte", "\xE0\xA0\x80", 0x800, 3},
    {"line separator", "\xE2\x80\xA8", 0x2028, 3},
    {"last before the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
    {"private use", "\xEE\x80\x80", 0xE000, 3},
    {"last three-byte", "\xEF\xBF\xBF", 0xFFFF, 3},
    {"first four-byte", "\xF0\x90\x80\x80", 0x10000, 4},
    {"emoji", "\xF0\x9F\x98\x80", 0x1F600, 4},
    {"last code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"stray continuation", "\x80", 0, 0},
    {"stray last continuation", "\xBF\x80", 0, 0},
    {"overlong NUL", "\xC0\x80", 0, 0},
    {"overlong two-byte", "\xC1\xBF", 0, 0},
    {"overlong three-byte NUL", "\xE0\x80\x80", 0, 0},
    {"overlong three-byte, highest", "\xE0\x9F\xBF", 0, 0},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0},
    {"first surrogate", "\xED\xA0\x80", 0, 0},
    {"last surrogate", "\xED\xBF\xBF", 0, 0},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
    {"lead F5", "\xF5\x80\x80\x80", 0, 0},
    {"byte FF", "\xFF", 0, 0},
    {"two-byte cut at the end", "\xC3", 0, 0},
    {"three-byte cut at the end", "\xE2\x82", 0, 0},
    {"four-byte cut at the end", "\xF0\x9F\x98", 0, 0},
    {"two-byte cut by ASCII", "\xC3" "a", 0, 0},
    {"three-byte cut by ASCII", "\xE2\x82" "a", 0, 0},
    {"four-byte cut by ASCII", "\xF0\x9F\x98" "a", 0, 0},
    {"three-byte cut by a lead byte", "\xE2\xC3\xA9", 0, 0},
};

TEST(Utf8Decode, WellFormedSequencesAndEverythingElse) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const Sequence got = decode(c.bytes);
    EXPECT_EQ(got.length, c.length);
    if (c.length != 0) {
      EXPECT_EQ(static_cast<uint32_t>(got.codePoint), static_cast<uint32_t>(c.codePoint));
    }
  }
}

// The platform layer's reading differs in the surrogates alone.
TEST(Utf8Decode, AllowingSurrogatesDiffersOnlyInThem) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const Sequence got = decodeAllowingSurrogates(c.bytes);
    // ED followed by A0 or more is a surrogate, while ED 9F BF is U+D7FF and stays an ordinary
    // row. The size is tested first so that both indexes exist, and the casts are needed because a
    // signed char would never equal 0xED.
    const bool surrogate = c.bytes.size() == 3 && static_cast<unsigned char>(c.bytes[0]) == 0xED &&
                           static_cast<unsigned char>(c.bytes[1]) >= 0xA0;
    if (surrogate) {
      EXPECT_EQ(got.length, 3u);
      // The table holds no code point for these rows, so the range is checked instead: 0xD800 to
      // 0xDFFF are the 2048 values that give 27 when shifted right by 11.
      EXPECT_EQ(got.codePoint >> 11, 0xD800u >> 11);
    } else {
      EXPECT_EQ(got.length, c.length);
      if (c.length != 0) {
        EXPECT_EQ(got.codePoint, c.codePoint);
      }
    }
  }
}

// Every code point: the encoder's bytes decode to it again, with the encoded
// length; surrogates only where they are allowed.
TEST(Utf8Decode, EveryCodePointRoundTrips) {
  std::string bytes;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // The encoder adds to the end of the string, so bytes left from the last code point would
    // spoil both the size and the decoding.
    bytes.clear();
    append(bytes, cp);
    const size_t expectedLength = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    // A fatal check, here and below: one broken range would otherwise report over a million
    // failures.
    ASSERT_EQ(bytes.size(), expectedLength) << std::hex << static_cast<uint32_t>(cp);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    const Sequence strict = decode(bytes);
    const Sequence loose = decodeAllowingSurrogates(bytes);
    // Length 0 is the strict reader's refusal, expected for surrogates although the encoder writes
    // them in three bytes.
    ASSERT_EQ(strict.length, surrogate ? 0 : expectedLength) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(loose.length, expectedLength) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(loose.codePoint, cp);
    if (!surrogate) {
      ASSERT_EQ(strict.codePoint, cp);
    }
  }
}

// Three functions must agree on what a stray byte is: it counts as one code point, the first one
// gives the offset, and each becomes one U+FFFD. In the last row a, the emoji and b count 3 and
// the three cut bytes 3 more, 6 in all; the first stray byte is at 1 + 4 + 1 = 6.
TEST(Utf8Text, StrayBytesStandAlone) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t codePoints;
    // The size of the text when nothing is invalid, so 0 for the empty text as well as for a stray
    // first byte.
    size_t firstInvalid;
    std::string replaced;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // Some rows aim at reading eight bytes at a time: sixteen ASCII bytes fill two words exactly,
  // and after "abcdefg" the two bytes of C3 A9 fall at offsets 7 and 8, on either side of a word's
  // edge.
  const Case cases[] = {
      {"empty", "", 0, 0, ""},
      {"ASCII", "abc", 3, 3, "abc"},
      {"ASCII over two words", "exactly16bytes!!", 16, 16, "exactly16bytes!!"},
      {"two to four bytes", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", 3, 9, "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
      {"non-ASCII across the word step", "abcdefg\xC3\xA9xyz", 11, 12, "abcdefg\xC3\xA9xyz"},
      {"stray byte after a whole word", "exactly16bytes!!\xFF", 17, 16, "exactly16bytes!!" + r},
      {"cut before ASCII", "\xC3" "a", 2, 0, r + "a"},
      {"cut before a whole character", "\xE2\x82\xE2\x82\xAC", 3, 0, r + r + "\xE2\x82\xAC"},
      {"overlong", "x\xC0\xAF", 3, 1, "x" + r + r},
      {"surrogate", "\xED\xA0\x80", 3, 0, r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4, 0, r + r + r + r},
      {"five-byte form", "\xF8\x88\x80\x80\x80", 5, 0, r + r + r + r + r},
      {"whole emoji, then one cut short", "a\xF0\x9F\x98\x80" "b\xF0\x9F\x98", 6, 6,
       "a\xF0\x9F\x98\x80" "b" + r + r + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(countCodePoints(c.text), c.codePoints);
    EXPECT_EQ(findInvalid(c.text), c.firstInvalid);
    EXPECT_EQ(replaceInvalid(c.text), c.replaced);
  }
}

}  // namespace
}  // namespace vmfv::utf8
