#include <string>

#include <gtest/gtest.h>

#include "formats/cases.h"

namespace vmfv::formats {
namespace {

TEST(EmailFormatTest, AcceptsOneMailbox) {
  const FormatCase cases[] = {
      {"a@b", true},  // a domain without any dot
      {"user@example.com", true},
      {"first.last@sub.example.com", true},
      {"!#$%&'*+-/=?^_`{|}~@example.com", true},
      {"John Doe <john@example.com>", true},
      {"<john@example.com>", true},
      {"\"John Q. Public\" <john@example.com>", true},
      {"John\"Doe\" <j@x>", true},  // an atom and a quoted string as two words
      {"\"quoted local\"@example.com", true},
      {"\"esc\\\"aped\\\\\"@example.com", true},
      {"\"a\\ b\"@example.com", true},
      {"\"\"@example.com", true},
      {"user@[192.0.2.1]", true},
      {"user@[IPv6:2001:db8::1]", true},
      {"user@[ a b ]", true},
      // Comments, nested and with quoted pairs, wherever CFWS may stand.
      {"user(comment)@example.com", true},
      {"(comment) user@example.com", true},
      {"user@example.com (nested (comment) here)", true},
      {"user@(c)example.com", true},
      {"John (middle) Doe <j@x>", true},
      {"j@x (a \\) b)", true},
      {"(a)(b) j@x", true},
      {"<(c) j@x (d)>", true},
      // Folding white space.
      {"  user@example.com  ", true},
      {"user\r\n @example.com", true},
      {"John\r\n Doe <j@x>", true},
      {"John \r\n \r\n Doe <j@x>", true},  // a word's trailing CFWS, then the next word's
      {"\"a\r\n b\"@x", true},
      {"j@x (a\r\n b)", true},
      // RFC 6532: UTF-8 in atoms, quoted strings, comments and literals.
      {"用户@例子.广告", true},
      {"Jörg <jörg@exämple.de>", true},
      {"\"jö rg\"@x", true},
      {"j@x (kommentär)", true},
      {"j@[exämple]", true},
      {"\"\\é\"@x", true},
  };
  expectFormatCases(Format::kEmail, cases);
  expectFormatCases(Format::kIdnEmail, cases);
}

TEST(EmailFormatTest, RejectsAnythingElse) {
  const FormatCase cases[] = {
      {"", false},
      {"   ", false},
      {"a@b, c@d", false},  // a list of two
      {"a@b c@d", false},
      {"John <a@b>, Jane <c@d>", false},
      {"John <a@b> <c@d>", false},
      {"<a@b> trailing", false},
      {"a@b\n", false},
      {std::string("a@b\0", 4), false},
      {"a", false},
      {"@b", false},
      {"a@", false},
      {"a@@b", false},
      {".a@b", false},
      {"a.@b", false},
      {"a..b@c", false},
      {"a@b.", false},
      {"a@.b", false},
      {"a b@c", false},
      {"a@b c", false},
      {"<a@b", false},
      {"a@b>", false},
      {"<>", false},
      {"\"unterminated@b", false},
      {"\"a\"b@c", false},  // quoted string and atom do not join into one local part
      {"(unclosed a@b", false},
      {"a@b (unclosed", false},
      {"a@b (x))", false},
      {"a@[b[c]", false},
      {"a@[b", false},
      // Obsolete forms of RFC 5322 section 4.
      {"John Q. Public <a@b>", false},  // obs-phrase
      {"<@route:a@b>", false},          // obs-route
      {"a@[b\\]c]", false},             // quoted pair in a domain literal
      {"a . b@c", false},               // obs-local-part
      {"a \r\n \r\n @b", false},        // two folds with no comment between
      {"\"a\r\n \r\n b\"@c", false},
      {"a\r\n@b", false},               // a fold must be followed by white space
      {"a@b\r\n", false},
      // Bytes that are not well-formed UTF-8.
      {"\xff@b", false},
      {"a@\xc3", false},
      {"\xc0\xaf@b", false},      // overlong '/'
      {"\xed\xa0\x80@b", false},  // a surrogate
      {"\xf4\x90\x80\x80@b", false},  // beyond U+10FFFF
  };
  expectFormatCases(Format::kEmail, cases);
  expectFormatCases(Format::kIdnEmail, cases);
}

TEST(EmailFormatTest, DeeplyNestedCommentsNeedNoStack) {
  constexpr size_t kDepth = 1'000'000;
  const std::string open(kDepth, '(');
  const std::string close(kDepth, ')');
  EXPECT_TRUE(checkString(Format::kEmail, open + close + " a@b"));
  EXPECT_FALSE(checkString(Format::kEmail, open + close.substr(1) + " a@b"));
  EXPECT_FALSE(checkString(Format::kEmail, "John " + open + "a@b"));
}

}  // namespace
}  // namespace vmfv::formats
