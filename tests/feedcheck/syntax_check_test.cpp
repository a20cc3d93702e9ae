/*
 * Checks which feeds are accepted and what exactly is reported about the others. A text goes
 * through the check, and a fault it returns is turned into the full message, which is compared
 * whole with its line, character and excerpt. Syntax faults and numbers too large for a double are
 * the two kinds found in a text. The range tests probe the limit with exact decimal values and
 * then with random numbers, for which strtod gives the answer.
 */
#include "feedcheck/syntax_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vmfv::feedcheck {
namespace {

// Serves as a name to quote in the reports; the feed's text is passed separately.
constexpr std::string_view kPath = "/home/ann/feeds/feed.json";

std::string report(std::string_view text) {
  const std::optional<FeedFault> fault = checkFeedSyntax(text);
  return fault ? describeFeedFault(*fault, text, kPath) : "accepted";
}

// The index of the byte a fault is about; -1 for an accepted text.
int64_t place(std::string_view text) {
  const std::optional<FeedFault> fault = checkFeedSyntax(text);
  return fault ? fault->place : -1;
}

// The character is counted after the offending byte has been read, so it is two more than the
// byte's index on a first line: x has index 4 in "[1, x]" and is reported at character 6. At the
// end of the text no byte was read, and "[1" gives index 2 and character 3.
std::string syntaxReport(int line, int character, std::string_view message,
                         std::string_view context) {
  return "JSON syntax error in '" + std::string(kPath) + "' at line " + std::to_string(line) +
         ", character " + std::to_string(character) + ": " + std::string(message) +
         "\nContext: " + std::string(context) + "\n";
}

// The number appears as the feed spells it, not as a converted value.
std::string typeReport(int line, int character, std::string_view number, std::string_view context) {
  return "JSON type error in '" + std::string(kPath) + "' at line " + std::to_string(line) +
         ", character " + std::to_string(character) + ": expected float64 but got number " +
         std::string(number) + "\nContext: " + std::string(context) + "\n";
}

std::string caret(int spaces) {
  std::string out = "\n";
  out.append(static_cast<size_t>(spaces), ' ');
  return out + "^";
}

// The place and the reported position are checked separately because they differ: the place is an
// index from 0, while the report's line and character are counted further on.
struct ReportCase {
  std::string text;
  int64_t place;  // the offending byte, the number's first byte, or the length at the end
  std::string expected;
};

TEST(CheckFeedSyntax, SyntaxErrorReports) {
  // 10000 open brackets are allowed and the next one, at index 10000, is refused. It is also the
  // last byte, so the excerpt is the 50 bytes before the end, without a caret.
  const std::string deep(10001, '[');
  const std::vector<ReportCase> cases = {
      {"[1, x]", 4, syntaxReport(1, 6, "invalid character 'x' looking for beginning of value",
                              "[1, x]" + caret(5))},
      {"", 0, syntaxReport(1, 1, "unexpected end of JSON input", "")},
      {"  \n", 3, syntaxReport(2, 1, "unexpected end of JSON input", "  \n")},
      {"[1", 2, syntaxReport(1, 3, "unexpected end of JSON input", "[1")},
      {"[1\n", 3, syntaxReport(2, 1, "unexpected end of JSON input", "[1\n")},
      {"[\"abc\ndef\"]", 5, syntaxReport(2, 1, "invalid character '\\n' in string literal",
                                      "[\"abc\ndef\"]" + caret(6))},
      {"{\nx\n", 2,
       syntaxReport(2, 2, "invalid character 'x' looking for beginning of object key string",
                    "{\nx\n" + caret(3))},
      {"{1}", 1, syntaxReport(1, 3, "invalid character '1' looking for beginning of object key string",
                           "{1}" + caret(2))},
      {"\xEF\xBB\xBF{}", 0,
       syntaxReport(1, 2, "invalid character '\xC3\xAF' looking for beginning of value",
                    "\xEF\xBB\xBF{}" + caret(1))},
      {"tru", 3, syntaxReport(1, 4, "invalid character ' ' in literal true (expecting 'e')", "tru")},
      // A space of the text as the last byte, and the one the end stands for.
      {"tr ", 2, syntaxReport(1, 4, "invalid character ' ' in literal true (expecting 'u')", "tr ")},
      {"[1,]", 3, syntaxReport(1, 5, "invalid character ']' looking for beginning of value", "[1,]")},
      {"[01]", 2, syntaxReport(1, 4, "invalid character '1' after array element", "[01]" + caret(3))},
      {"[1] x", 4, syntaxReport(1, 6, "invalid character 'x' after top-level value", "[1] x")},
      {"123 456", 4,
       syntaxReport(1, 6, "invalid character '4' after top-level value", "123 456" + caret(5))},
      {deep, 10000,
       syntaxReport(1, 10002, "invalid character '[' exceeded max depth", std::string(50, '['))},
      // An overflowing number before a syntax fault: the syntax fault alone.
      {"[1e999, x]", 8, syntaxReport(1, 10, "invalid character 'x' looking for beginning of value",
                                  "[1e999, x]" + caret(9))},
  };
  for (const ReportCase& c : cases) {
    // Printed in quoted form because some texts hold line feeds or bytes beyond ASCII, and cut
    // short because one is 10001 bytes long.
    SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 20)));
    EXPECT_EQ(report(c.text), c.expected);
    EXPECT_EQ(place(c.text), c.place);
  }
}

TEST(CheckFeedSyntax, TypeErrorReports) {
  const std::vector<ReportCase> cases = {
      {"[1e999, 2]", 1, typeReport(1, 8, "1e999", "[1e999, 2]" + caret(7))},
      {"1e400", 0, typeReport(1, 7, "1e400", "1e400")},
      {"[\n  1e999\n]", 4, typeReport(3, 1, "1e999", "[\n  1e999\n]" + caret(10))},
      {"-2e308 ", 0, typeReport(1, 8, "-2e308", "-2e308 ")},
      // Only the first overflowing number in text order.
      {"{\"b\":[1.5E+400],\"a\":-1e999}", 6,
       typeReport(1, 16, "1.5E+400", "{\"b\":[1.5E+400],\"a\":-1e999}" + caret(15))},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(report(c.text), c.expected);
    EXPECT_EQ(place(c.text), c.place);
  }
}

// The largest double is 2^1024 - 2^971; from 2^1024 - 2^970 on, a number
// rounds to infinity. Written out in full:
constexpr std::string_view kHalfway =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "87207"
    "0963302864166928879109465555478519404026306574886715058206819089020007083836762738548458177115"
    "31764"
    "4757302700698555713669596228429148198608349364752927190741684443655107043427115596995080930428"
    "80177"
    "904174497792";
// One less than the value above. With a fraction appended it still stays below the halfway point
// and rounds down to the largest double.
constexpr std::string_view kJustBelowHalfway =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "87207"
    "0963302864166928879109465555478519404026306574886715058206819089020007083836762738548458177115"
    "31764"
    "4757302700698555713669596228429148198608349364752927190741684443655107043427115596995080930428"
    "80177"
    "904174497791";

TEST(CheckFeedSyntax, NumberRangeBoundary) {
  struct Case {
    std::string number;
    bool overflows;
  };
  // These zeros pull the digit count and the exponent apart, so that neither decides alone: "0.",
  // 400 zeros and "1e401" is 1, while "1", 400 zeros and "e-92" is 1e308.
  const std::string zeros400(400, '0');
  // The limit lies between 1.7976931348623158e308, which still rounds down to the largest double,
  // and the same number ending in 9. Exponents too long for a 64-bit integer must work as well: a
  // huge negative one gives zero, and a zero stays zero whatever its exponent.
  const std::vector<Case> cases = {
      {"1.7976931348623157e308", false},
      {"1.7976931348623158e308", false},
      {"1.7976931348623159e308", true},
      {"-1.7976931348623159e308", true},
      {"17976931348623158e292", false},
      {"0.17976931348623159e309", true},
      {"-2e308", true},
      {"1E+308", false},
      {"1E+309", true},
      {"1e-400", false},
      {"-1e-99999999999999999999999", false},
      {"1e99999999999999999999999", true},
      {"0e99999999999999999999999", false},
      {"-0.000e400", false},
      {std::string(kHalfway), true},
      {std::string(kHalfway) + ".0000", true},
      {std::string(kJustBelowHalfway), false},
      {std::string(kJustBelowHalfway) + ".9999999999999999999999", false},
      {"0." + std::string(kHalfway) + "e309", true},
      {"0.000" + std::string(kJustBelowHalfway) + "e312", false},
      {std::string(kHalfway).substr(0, 300) + "e9", false},  // its last nine digits cut off
      {"1" + zeros400, true},                                // no exponent, 401 digits
      {"9" + std::string(307, '9'), false},                  // 308 digits
      {"0." + zeros400 + "1e401", false},                    // 1
      {"0." + zeros400 + "2e710", true},                     // 2e309
      {"1" + zeros400 + "e-92", false},                      // 1e308
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number.substr(0, 40));
    const std::optional<FeedFault> fault = checkFeedSyntax(c.number);
    if (!c.overflows) {
      EXPECT_FALSE(fault.has_value());
      continue;
    }
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->kind, FeedFault::Kind::kType);
    EXPECT_EQ(fault->got, "number " + c.number);
    // A number at the end of the text has no byte after it, yet the offset still counts one:
    // "1E+309" has 6 bytes and gives 7.
    EXPECT_EQ(fault->offset, static_cast<int64_t>(c.number.size()) + 1);
  }
}

// glibc's strtod rounds correctly and gives infinity beyond the range, so it
// must agree with the check on numbers drawn close to the boundary.
TEST(CheckFeedSyntax, NumberRangeAgreesWithStrtod) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so each run draws
  // the same values.
  std::mt19937_64 random(20240611);
  // The first 20 digits of kHalfway. Keeping 1 to 20 of them and adding up to 29 random digits
  // puts numbers closely on both sides of the limit.
  const std::string prefix = "17976931348623158079";
  for (int i = 0; i < 20000; ++i) {
    std::string number = random() % 2 ? "-" : "";
    const size_t keep = 1 + random() % prefix.size();
    std::string digits = prefix.substr(0, keep);
    const size_t extra = random() % 30;
    for (size_t k = 0; k < extra; ++k) digits.push_back(static_cast<char>('0' + random() % 10));
    // At least one digit stays before the point, and the point is left out when no digit would
    // follow it, as JSON requires both.
    const size_t point = 1 + random() % digits.size();
    number += digits.substr(0, point);
    if (point < digits.size()) number.append(".").append(digits, point);
    // Makes up for the place of the point, so that the value is the digits read as d.ddd times 10
    // to the 307, 308 or 309. With point 3 and a draw of 1 the exponent is 306, and 179.76e306 is
    // 1.7976e308.
    const int exponent = 308 - static_cast<int>(point) + 1 + static_cast<int>(random() % 3) - 1;
    number.append("e").append(std::to_string(exponent));

    SCOPED_TRACE(number);
    const bool infinite = std::isinf(std::strtod(number.c_str(), nullptr));
    // The number is well formed by construction, so a fault here can only be about its range.
    EXPECT_EQ(checkFeedSyntax(number).has_value(), infinite);
  }
}

// A failure of this kind has no position in the text, so the report carries neither line and
// character nor an excerpt.
TEST(DescribeFeedFault, OtherFailure) {
  FeedFault fault;
  fault.kind = FeedFault::Kind::kOther;
  fault.message = "read failed";
  EXPECT_EQ(describeFeedFault(fault, "[]", kPath),
            "JSON error in '/home/ann/feeds/feed.json': read failed\n");
}

TEST(CheckFeedSyntax, AcceptsWellFormedFeeds) {
  // A number too small for a double and an integer with more digits than a double can hold are
  // both accepted; losing precision is not a fault.
  for (std::string_view text :
       {"42", " 42 \n", "{}", "[ ]", "{\"a\":[1,2.5e10,-0,true,false,null,\"\\u00e9\"]}\r\n",
        "1e-400", "123456789012345678901234567890"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(report(text), "accepted");
  }
}

}  // namespace
}  // namespace vmfv::feedcheck
