#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "formats/cases.h"
#include "validation/formats/regex.h"

namespace vmfv::formats {
namespace {

TEST(RegexTest, RejectsWhatTheDialectLacks) {
  const std::string_view patterns[] = {
      "(?=a)", "(?!a)", "(?<=a)", "(?<!a)",  // look-around
      "(a)\\1",                              // back-reference
      "a(", "a)", "[a", "[z-a]", "*a", "a**", "\\Z", "(?<n>a)",
      "a{1001}",                             // repetition beyond RE2's limit
      "\xff",                                // a pattern that is not UTF-8
  };
  for (std::string_view pattern : patterns) {
    SCOPED_TRACE(quoted(pattern));
    Result<std::unique_ptr<Regex>> regex = Regex::compile(pattern);
    EXPECT_FALSE(regex.ok());
    if (!regex.ok()) {
      EXPECT_FALSE(regex.message().empty());
      EXPECT_EQ(Regex::check(pattern).message(), regex.message());
    }
  }
}

TEST(RegexTest, SearchSemantics) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  };
  const Case cases[] = {
      {"b", "abc", true},  // a search, not a whole-text match
      {"^b", "abc", false},
      {"", "", true},
      {"a$", "a\n", false},  // $ is the very end, not before a final line feed
      {"^a$", "a\n", false},
      {"^b", "a\nb", false},
      {"(?m)^b", "a\nb", true},
      {"(?m)a$", "a\nb", true},
      {"\\Aa\\z", "a", true},
      {"[^x]", "\n", true},  // a negated class matches a line feed
      {"^[^~/]$", "\n", true},
      {".", "\n", false},
      {"(?s).", "\n", true},
      {"^\\d$", "7", true},
      {"^\\d$", "٣", false},  // \d, \w, \s are ASCII only
      {"^\\w$", "é", false},
      {"^\\s$", "\xc2\xa0", false},
      {"^\\pL$", "é", true},  // Unicode classes are there
      {"^\\p{Greek}+$", "αβ", true},
      {"^\\PL$", "é", false},
      {"^[[:alpha:]]+$", "abc", true},
      {"(?i)abc", "xABCx", true},
      {"^a+?$", "aaa", true},  // non-greedy repetition
      {"^(?P<n>a)b$", "ab", true},
      {"^.$", "é", true},  // one character, two bytes
      {"^..$", "é", false},
      {"b", std::string_view("a\0b", 3), true},
      // Bytes outside well-formed UTF-8 read as one U+FFFD each.
      {"^.$", "\xff", true},
      {"^[^a]$", "\xff", true},
      {"^\\x{FFFD}$", "\xff", true},
      {"^a.b$", "a\xc3" "b", true},
      {"^..$", "\xed\xa0", true},
      {"^\\x{FFFD}{3}$", "\xed\xa0\x80", true},  // an encoded surrogate is three bytes
      {"é", "\xff" "é", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(quoted(c.pattern) + " on " + quoted(c.text));
    Result<std::unique_ptr<Regex>> regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex.ok()) << regex.message();
    EXPECT_EQ(regex.value()->search(c.text), c.matches);
  }
}

TEST(RegexTest, KeepsTheSourceAsWritten) {
  const std::string pattern("^a\\d+(?i)b\0c", 12);
  Result<std::unique_ptr<Regex>> regex = Regex::compile(pattern);
  ASSERT_TRUE(regex.ok()) << regex.message();
  EXPECT_EQ(regex.value()->source(), pattern);
  EXPECT_TRUE(regex.value()->search(std::string_view("a12B\0cx", 7)));
}

}  // namespace
}  // namespace vmfv::formats
