#include "support/platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace vmfv::platform {
namespace {

TEST(Utf16, RoundTripsEveryKindOfCodePoint) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"C:\\feeds\\feed.json", u"C:\\feeds\\feed.json"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
      {"\xF0\x9F\x93\xBA tv", u"\U0001F4FA tv"},                    // a surrogate pair
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                          // the last code point
      {"a\xED\xA0\x80" "b", std::u16string{u'a', 0xD800, u'b'}},    // unpaired high surrogate
      {"\xED\xB0\x80", std::u16string{0xDC00}},                     // unpaired low surrogate
      {std::string("\0x", 2), std::u16string(u"\0x", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
    EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
  }
}

TEST(Utf16, EachByteThatStartsNoSequenceBecomesOneReplacement) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},              // overlong '/'
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},    // overlong '/'
      {"\xE6\x97", u"\uFFFD\uFFFD"},              // cut short
      {"\xE6\x97x", u"\uFFFD\uFFFDx"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
  }
}

// A long text goes to a console in pieces; a piece never ends between the
// two halves of a pair, which the console would show as two characters that
// cannot be shown.
TEST(Utf16, PiecesNeverPartAPair) {
  const std::u16string pairs = u"\U0001F4FA\U0001F4FA";  // D83D DCFA D83D DCFA
  const struct {
    std::u16string text;
    size_t most;
    size_t length;
  } cases[] = {
      {u"abc", 8, 3},                                   // fits whole
      {u"abc", 3, 3},                                   // fits exactly
      {u"abcd", 3, 3},                                  // plain units: as many as allowed
      {u"a" + pairs, 2, 1},                             // would end after a pair's first half
      {u"a" + pairs, 3, 3},                             // ends after a whole pair
      {pairs, 1, 1},                                    // one unit at a time: no choice
      {std::u16string{u'a', 0xD800, u'b'}, 2, 2},       // an unpaired high surrogate
      {std::u16string{u'a', 0xDC00, 0xDC00}, 2, 2},     // unpaired low surrogates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "most " << c.most << ", " << c.text.size() << " units");
    EXPECT_EQ(utf16PieceLength(c.text, c.most), c.length);
  }
}

}  // namespace
}  // namespace vmfv::platform
