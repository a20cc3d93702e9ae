#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "formats/cases.h"
#include "validation/formats/internal/checks.h"
#include "validation/formats/regex.h"
#include "uri/reference.h"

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

// The checks decide without building a reference; their verdicts must be
// the ones that the full parse gives (its decoded path for the template
// braces). Texts are random runs of pieces that steer the parser into every
// branch: schemes, authorities, brackets, ports, escapes good, bad and
// encoding braces, backslashes, spaces, control bytes, UTF-8 and bytes that
// are not UTF-8.
TEST(UriFormatTest, VerdictsMatchTheFullParseOnGeneratedTexts) {
  const std::string_view kPieces[] = {
      "http", "FILE", "urn", "a", "z9", "1", "://", "//", "/", "/", ":", "@", "#", "?", "%", "%7B",
      "%7d", "%7b%7D", "%2", "%zz", "%41", "[", "]", "[::1]", "{", "}", "{x}", "\\", " ", "\x01",
      std::string_view("\0", 1), "\x7f", "\xC3\xA9", "\xff", "\xE2\x80", ".", "..", "+", "-", "~",
      "8080", "!", "\"", "<", "=",
  };
  // Half the texts begin with a scheme, so that absolute URIs are common too.
  const std::string_view kStarts[] = {"", "http:", "HTTP://", "urn:", "file://", "a+b-c.d:", "x:/",
                                      "https://cdn.example"};
  std::mt19937 random(20240501);
  std::uniform_int_distribution<size_t> pieceCount(0, 12);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<size_t> pickStart(0, 2 * std::size(kStarts) - 1);

  // passes/fails per format, so a generator that never reaches one side fails the test.
  std::array<int, 3> passes{};
  std::array<int, 3> fails{};
  constexpr int kTexts = 100000;
  std::string text;
  for (int n = 0; n < kTexts; ++n) {
    size_t start = pickStart(random);
    text = start < std::size(kStarts) ? kStarts[start] : "";
    for (size_t k = pieceCount(random); k > 0; --k) text += kPieces[pick(random)];
    SCOPED_TRACE(quoted(text));

    Result<uri::Reference> ref = uri::Reference::parse(text);
    ASSERT_EQ(uri::Reference::parses(text), ref.ok());
    bool usable = ref.ok() && text.find('\\') == std::string::npos;
    const bool expected[3] = {
        usable && !ref.value().url().scheme.empty(),
        usable,
        usable && internal::hasClosedBraces(ref.value().url().path),
    };
    const bool actual[3] = {
        checkString(Format::kUri, text),
        checkString(Format::kUriReference, text),
        checkString(Format::kUriTemplate, text),
    };
    for (int f = 0; f < 3; ++f) {
      ASSERT_EQ(actual[f], expected[f]) << "format #" << f;
      ++(expected[f] ? passes : fails)[f];
    }
  }
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    EXPECT_GT(passes[f], kTexts / 50);
    EXPECT_GT(fails[f], kTexts / 50);
  }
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
