#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "formats/cases.h"
#include "validation/formats/internal/checks.h"
#include "validation/formats/regex.h"

namespace vmfv::formats {
namespace {

TEST(UriFormatTest, AbsoluteUri) {
  const FormatCase cases[] = {
      {"http://example.com/a/b?c=d#e", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"urn:isbn:0451450523", true},
      {"mailto:a@example.com", true},
      {"file:///home/ann/feed.json", true},
      {"http://[2001:db8::1]:8080/", true},
      {"../a", false},  // relative
      {"/a/b", false},
      {"//example.com/a", false},
      {"", false},
      {"#frag", false},
      {"http://example.com/a\\b", false},
      {"http:\\\\example.com", false},
      {"http://[::1/", false},              // missing ']'
      {"http://example.com:8o/", false},    // port not all digits
      {":no-scheme", false},
  };
  expectFormatCases(Format::kUri, cases);
  expectFormatCases(Format::kIri, cases);
}

TEST(UriFormatTest, UriReference) {
  const FormatCase cases[] = {
      {"../a", true},
      {"", true},
      {"#frag", true},
      {"/a/b?c", true},
      {"//example.com/a", true},
      {"http://example.com/", true},
      {"a\\b", false},
      {"\\", false},
      {"http://[::1/", false},
      {"http://example.com:port/", false},
      {":no-scheme", false},
  };
  expectFormatCases(Format::kUriReference, cases);
  expectFormatCases(Format::kIriReference, cases);
}

TEST(UriFormatTest, UriTemplate) {
  const FormatCase cases[] = {
      {"http://example.com/items/{id}", true},
      {"/a/{b}/{c}", true},
      {"/a/{b}c{d}", true},
      {"/plain/path", true},
      {"/%7Bid%7D", true},     // braces after percent-decoding
      {"/a}b", true},          // a lone '}' outside braces is fine
      {"/{a{b}", true},        // inside braces anything but '}' goes
      {"/x?q={", true},        // the query is not examined
      {"/x#{", true},          // nor the fragment
      {"/a/{b", false},
      {"/a/%7Bb", false},
      {"/{a}{", false},
      {"/{a}\\{b}", false},
      {"http://[::1/{a}", false},
  };
  expectFormatCases(Format::kUriTemplate, cases);
}

// The hand-written brace check must agree with ^([^{]*({[^}]*})?)*$ run as an
// expression; every string of up to seven characters over an alphabet of the
// two braces, a letter, a line feed and a byte that is not UTF-8 is compared.
TEST(UriFormatTest, BraceCheckAgreesWithTheExpression) {
  Result<std::unique_ptr<Regex>> expression = Regex::compile("^([^{]*({[^}]*})?)*$");
  ASSERT_TRUE(expression.ok()) << expression.message();
  const char kAlphabet[] = {'{', '}', 'a', '\n', '\xff'};
  constexpr int kSymbols = std::size(kAlphabet);

  int accepted = 0;
  int total = 0;
  std::string text;
  for (int length = 0; length <= 7; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= kSymbols;
    for (int n = 0; n < combinations; ++n) {
      text.clear();
      for (int i = 0, rest = n; i < length; ++i, rest /= kSymbols) text += kAlphabet[rest % kSymbols];
      bool expected = expression.value()->search(text);
      accepted += expected ? 1 : 0;
      ++total;
      SCOPED_TRACE(quoted(text));
      ASSERT_EQ(internal::hasClosedBraces(text), expected);
    }
  }
  EXPECT_GT(accepted, total / 10);
  EXPECT_LT(accepted, total - total / 10);
}

}  // namespace
}  // namespace vmfv::formats
