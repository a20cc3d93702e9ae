#include <memory>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "formats/cases.h"
#include "validation/formats/regex.h"

namespace vmfv::formats {
namespace {

const std::string kLabel63(63, 'a');
const std::string kLabel64(64, 'a');
// Four labels of 63 bytes and three dots: 255 bytes, the longest host name.
const std::string kHost255 = kLabel63 + "." + kLabel63 + "." + kLabel63 + "." + kLabel63;
// Every label valid, but 256 bytes in all.
const std::string kHost256 =
    kLabel63 + "." + kLabel63 + "." + kLabel63 + "." + std::string(62, 'b') + ".c";

TEST(HostnameFormatTest, Table) {
  const FormatCase cases[] = {
      {"example.com", true},
      {"123", true},
      {"a", true},
      {"a-b.c-d.e", true},
      {"a--b", true},
      {"xn--bcher-kva.example", true},
      {"EXAMPLE.COM", true},
      {kLabel63, true},
      {kLabel63 + ".com", true},
      {kHost255, true},
      {kHost256, false},
      {kLabel64, false},
      {"a." + kLabel64, false},
      {"-a.com", false},
      {"a-.com", false},
      {"a.-b", false},
      {"-", false},
      {"a..b", false},
      {"example.com.", false},
      {".example.com", false},
      {".", false},
      {"", false},
      {"exa_mple.com", false},
      {"a b", false},
      {"example.com\n", false},
      {"bücher.de", false},
      {"a\xed\xa0\x80.com", false},  // an encoded surrogate
      {std::string("a\0b", 3), false},
  };
  expectFormatCases(Format::kHostname, cases);
}

// The hand-written check must accept exactly what the host-name expression
// accepts (below 256 bytes). The strings are built from labels whose lengths
// sit on the boundaries, with the characters that matter around them.
TEST(HostnameFormatTest, AgreesWithTheExpression) {
  Result<std::unique_ptr<Regex>> expression = Regex::compile(
      "^([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])"
      "(\\.([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9]))*$");
  ASSERT_TRUE(expression.ok()) << expression.message();

  std::mt19937 random(20240501);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const std::string_view kLabelChars = "aZ09-";
  const std::string_view kStrayChars[] = {"_", " ", "\n", ".", "..", "\xc3\xa9", "A"};
  const int kLengths[] = {0, 1, 2, 3, 61, 62, 63, 64, 65};

  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int labels = 1 + pick(3);
    for (int l = 0; l < labels; ++l) {
      if (l > 0) text += '.';
      int length = kLengths[pick(std::size(kLengths))];
      for (int i = 0; i < length; ++i) text += kLabelChars[pick(kLabelChars.size())];
    }
    if (pick(4) == 0) {
      text.insert(pick(text.size() + 1), kStrayChars[pick(std::size(kStrayChars))]);
    }
    bool expected = text.size() < 256 && expression.value()->search(text);
    accepted += expected ? 1 : 0;
    SCOPED_TRACE(quoted(text));
    ASSERT_EQ(checkString(Format::kHostname, text), expected);
  }
  // Both outcomes must be well represented, or the comparison proves little.
  EXPECT_GT(accepted, 1000);
  EXPECT_LT(accepted, 19000);
}

}  // namespace
}  // namespace vmfv::formats
