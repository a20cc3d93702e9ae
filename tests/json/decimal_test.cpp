/*
 * Checks Decimal, which holds a number as significant digits and a power of ten, and the functions
 * that write numbers as text. Tables pin down edge cases, among them exponents near a billion that
 * could not be expanded into full digits. Random tests then compare the results with a second way
 * of reaching them: GMP rationals, std::from_chars or a search for the shortest digits. Their
 * input comes from generators with fixed seeds, so failures repeat. Rational does expand its power
 * of ten in full, which is why the tests that use it draw small exponents.
 */
#include <gmp.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "validation/json/decimal.h"
#include "validation/json/internal/number_text.h"

namespace vmfv::json {
namespace {

Decimal dec(std::string_view text) { return Decimal::parse(text); }

// The exact value of a JSON number text as a GMP rational, for cross-checks
// on small exponents.
class Rational {
 public:
  // Removes the point and moves its effect into the power of ten. For "-1.50e3" the mantissa
  // becomes -150 and the scale 3 - 2 = 1, which gives -150 * 10 = -1500.
  explicit Rational(const std::string& text) {
    mpq_init(q_);
    std::string mantissa = text, exponent = "0";
    const size_t e = text.find_first_of("eE");
    if (e != std::string::npos) {
      mantissa = text.substr(0, e);
      exponent = text.substr(e + 1);
    }
    const size_t point = mantissa.find('.');
    // std::stol reads a leading plus or minus itself, so "+2" and "-2" need no separate handling.
    long scale = std::stol(exponent);
    if (point != std::string::npos) {
      scale -= static_cast<long>(mantissa.size() - point - 1);
      mantissa.erase(point, 1);
    }
    mpz_t num, pow;
    // Base 10 has to be explicit: without its point, 0.012 leaves "0012", and base 0 would read
    // those leading zeros as an octal prefix.
    mpz_init_set_str(num, mantissa.c_str(), 10);
    mpz_init(pow);
    mpz_ui_pow_ui(pow, 10, static_cast<unsigned long>(std::labs(scale)));
    mpq_set_z(q_, num);
    if (scale >= 0) {
      mpz_mul(mpq_numref(q_), mpq_numref(q_), pow);
    } else {
      mpz_set(mpq_denref(q_), pow);
    }
    // GMP's rational functions expect lowest terms, and setting the denominator directly does not
    // provide them: 1.5 is still 15/10 here and becomes 3/2. Both mpq_cmp and mpq_div are later
    // given this value.
    mpq_canonicalize(q_);
    mpz_clear(num);
    mpz_clear(pow);
  }
  // A member-wise copy would share GMP's memory, and both destructors would then free it.
  Rational(const Rational&) = delete;
  ~Rational() { mpq_clear(q_); }
  // The pointer is valid only while this object lives. Calls such as mpq_cmp(Rational(a).get(),
  // ...) work because temporaries last until the end of the full expression.
  mpq_srcptr get() const { return q_; }

 private:
  mpq_t q_;
};

// A random number text in any of the grammar's shapes: sign, leading zeros
// after the point, trailing zeros, exponent with or without sign.
std::string randomNumberText(std::mt19937& rng, int maxDigits, int maxExponent) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::string t;
  if (pick(0, 3) == 0) t += '-';
  const int digits = pick(1, maxDigits);
  std::string body;
  for (int i = 0; i < digits; ++i) body += static_cast<char>('0' + pick(0, 9));
  if (pick(0, 2) == 0) body += std::string(static_cast<size_t>(pick(1, 4)), '0');
  switch (pick(0, 2)) {
    // JSON allows no leading zeros in the whole part, so they are cut: "0070" becomes "70". If the
    // body is all zeros, its last one is kept, so "000" becomes "0" and not an empty text.
    case 0: t += body.substr(body.find_first_not_of('0') == std::string::npos ? body.size() - 1 : body.find_first_not_of('0')); break;
    case 1: t += "0." + std::string(static_cast<size_t>(pick(0, 3)), '0') + body; break;
    default: {
      // The cut leaves at least one digit before the point, and a cut at the very end writes no
      // point. With body "0070", a cut of 2 gives "0.70" and a cut of 3 gives "7.0".
      const size_t cut = static_cast<size_t>(pick(1, static_cast<int>(body.size())));
      std::string head = body.substr(0, cut);
      head = head.find_first_not_of('0') == std::string::npos ? "0" : head.substr(head.find_first_not_of('0'));
      t += head;
      if (cut < body.size()) t += "." + body.substr(cut);
    }
  }
  if (pick(0, 1) == 0) {
    t += pick(0, 1) ? "e" : "E";
    const int e = pick(-maxExponent, maxExponent);
    // std::to_string already writes the minus of a negative exponent, so only zero and positive
    // ones may get an explicit plus.
    if (e >= 0 && pick(0, 1)) t += '+';
    t += std::to_string(e);
  }
  return t;
}

TEST(DecimalTest, ParsesToSignificantDigitsAndExponent) {
  struct Case {
    const char* text;
    const char* digits;
    int64_t exponent;
    bool negative;
  };
  // Trailing zeros move into the exponent, and places after the point lower it: 100.001e-3 is
  // 100001 with exponent -3 - 3 = -6. Zero has one form, with no digits, exponent 0 and isNegative
  // false, whatever its sign or exponent in the text. Exponents too large to hold stop at 10^18 in
  // either direction.
  const Case cases[] = {
      {"0", "", 0, false},          {"-0.000e5", "", 0, false}, {"120", "12", 1, false},
      {"-1.50", "15", -1, true},    {"0.0012", "12", -4, false}, {"1E+2", "1", 2, false},
      {"100.001e-3", "100001", -6, false},
      {"1e99999999999999999999999", "1", 1'000'000'000'000'000'000, false},
      {"-1e-99999999999999999999999", "1", -1'000'000'000'000'000'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Decimal d = dec(c.text);
    EXPECT_EQ(d.digits(), c.digits);
    EXPECT_EQ(d.exponent(), c.exponent);
    EXPECT_EQ(d.isNegative(), c.negative);
  }
}

TEST(DecimalTest, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  // These differ only in their last two digits, far beyond what a double can tell apart. The table
  // keeps pointers into both strings, so they must outlive it.
  const std::string longA = "123456789012345678901234567890123456789";
  const std::string longB = "123456789012345678901234567890123456790";
  // With huge exponents the place of the leading digit has to decide: 9.99e999999998 has more
  // digits than 1e999999999 but starts one decimal place lower, so it is smaller.
  const Case cases[] = {
      {"1", "1.0", 0},
      {"-0", "0", 0},
      {"0.1", "0.10", 0},
      {"1e2", "100", 0},
      {"12", "1.2e1", 0},
      {"0.0000001", "1e-7", 0},
      {"10", "9.99", 1},
      {"-10", "-9.99", -1},
      {"-1", "0", -1},
      {"0.5", "0.49999999999999999999999999", 1},
      {"1.2", "1.19", 1},
      {"1.2", "1.21", -1},
      {longA.c_str(), longB.c_str(), -1},
      {"1.7976931348623157e308", "1.7976931348623158e308", -1},
      {"1e-999999999", "0", 1},
      {"-1e-999999999", "0", -1},
      {"1e999999999", "1e999999998", 1},
      {"1e999999999", "9.99e999999998", 1},
      {"-1e999999999", "1", -1},
      {"1e99999999999999999999999", "1e999999999", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(dec(c.a).compare(dec(c.b)), c.expected);
    // Swapping the operands must give exactly the negated result, so an ordering that is right in
    // one direction only is caught.
    EXPECT_EQ(dec(c.b).compare(dec(c.a)), -c.expected);
  }
}

TEST(DecimalTest, CompareAgreesWithExactRationals) {
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    const std::string a = randomNumberText(rng, 25, 30);
    // Every third pair sets a long number against one of few digits and a small exponent; the
    // other pairs draw both sides alike.
    const std::string b = i % 3 == 0 ? randomNumberText(rng, 3, 2) : randomNumberText(rng, 25, 30);
    SCOPED_TRACE(a + " vs " + b);
    const int expected = mpq_cmp(Rational(a).get(), Rational(b).get());
    // mpq_cmp promises only the sign of its result, so that sign is reduced to -1, 0 or 1, the
    // values compare returns.
    EXPECT_EQ(dec(a).compare(dec(b)), (expected > 0) - (expected < 0));
  }
}

TEST(DecimalTest, IsWhole) {
  struct Case {
    const char* text;
    bool whole;
  };
  // As trailing zeros are stripped, a value is whole exactly when its exponent is not negative.
  // 1.25e2 is 125 with exponent 0, while 1.255e2 is 1255 with exponent -1, that is 125.5.
  const Case cases[] = {
      {"0", true},     {"-0", true},         {"1.0", true},          {"1e2", true},
      {"10e-1", true}, {"1.25e2", true},     {"1e999999999", true},  {"1.5", false},
      {"1e-1", false}, {"1.255e2", false},   {"123456789e-5", false}, {"1e-999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dec(c.text).isWhole(), c.whole);
  }
}

TEST(DecimalTest, IsMultipleOf) {
  struct Case {
    const char* x;
    const char* m;
    bool expected;
  };
  // The answers must be exact where double division is not: 19.99 / 0.01 is 1999, but 1.005 / 0.01
  // is 100.5. With huge exponents only the difference between the two matters: 5e-999999998 over
  // 1.25e-999999997 is 0.4, and with equal exponents it is 4. 1e999999999 is a multiple of 2 but
  // not of 3, since a power of ten has only the prime factors 2 and 5.
  const Case cases[] = {
      {"0.3", "0.1", true},
      {"0.35", "0.1", false},
      {"10", "5", true},
      {"5", "10", false},
      {"20", "10", true},
      {"0", "7", true},
      {"-4", "2", true},
      {"4", "0.8", true},
      {"1", "0.3", false},
      {"0.7", "0.2", false},
      {"7.5", "2.5", true},
      {"19.99", "0.01", true},
      {"0.29", "0.01", true},
      {"300", "0.01", true},
      {"1.005", "0.01", false},
      {"1e-5", "0.00001", true},
      {"123456789012345678901234567890", "3", true},
      {"123456789012345678901234567891", "3", false},
      {"123456789012345678901234567890", "1234567890.1234567890123456789", true},
      {"123456789012345678901234567890", "1234567890.12345678901234567891", false},
      {"246913578024691357802469135780", "123456789012345678901234567890", true},
      {"1e999999999", "2", true},
      {"1e999999999", "3", false},
      {"1e999999999", "1e-999999999", true},
      {"1e-999999999", "1e-999999999", true},
      {"1e-999999999", "2e-999999999", false},
      {"2e-999999999", "1e-999999999", true},
      {"1e-999999999", "1e-999999998", false},
      {"5e-999999998", "1.25e-999999997", false},
      {"5e-999999997", "1.25e-999999997", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " / " + c.m);
    EXPECT_EQ(dec(c.x).isMultipleOf(dec(c.m)), c.expected);
  }
}

TEST(DecimalTest, IsMultipleOfAgreesWithExactRationals) {
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    // Short digit strings take the machine-word path, long ones GMP.
    const int digits = i % 2 == 0 ? 4 : 24;
    std::string x = randomNumberText(rng, digits, 6);
    std::string m = randomNumberText(rng, i % 4 == 0 ? 2 : digits, 6);
    if (m[0] == '-') m.erase(0, 1);
    // A zero divisor has to be skipped because mpq_div below would divide by zero.
    if (dec(m).isZero()) continue;
    if (i % 3 == 0) {
      // Build a true multiple: x = k * m, as k * digits(m) * 10^exponent(m).
      const Decimal md = dec(m);
      // Two random numbers seldom divide evenly, so a third of the rounds make sure of a whole
      // quotient. For m = 2.50 the digits are 25 and the exponent is -1; k = -3 then gives x =
      // "-75e-1", which is -7.5. k may also be 0.
      mpz_t product;
      // The view is copied into a std::string because GMP needs text that ends in a null
      // character.
      mpz_init_set_str(product, std::string(md.digits()).c_str(), 10);
      mpz_mul_si(product, product, std::uniform_int_distribution<long>(-999, 999)(rng));
      char* text = mpz_get_str(nullptr, 10, product);
      x = std::string(text) + "e" + std::to_string(md.exponent());
      // Given a null buffer, mpz_get_str allocates the text with GMP's allocator, which is malloc
      // by default, so free is its counterpart.
      free(text);
      mpz_clear(product);
    }
    SCOPED_TRACE(x + " / " + m);
    mpq_t quotient;
    mpq_init(quotient);
    mpq_div(quotient, Rational(x).get(), Rational(m).get());
    // mpq_div leaves its result in lowest terms, so a denominator of 1 means exactly that the
    // quotient is whole.
    const bool expected = mpz_cmp_ui(mpq_denref(quotient), 1) == 0;
    mpq_clear(quotient);
    EXPECT_EQ(dec(x).isMultipleOf(dec(m)), expected);
  }
}

TEST(DecimalTest, ToDouble) {
  const double max = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  // Too large gives no value, while too small gives zero. 2.4703282292062328e-324 lies just above
  // half the smallest subnormal and rounds up to it; the same text ending in 7 lies just below and
  // becomes 0. 9007199254740993 is 2^53 + 1, a tie that goes to the even 9007199254740992, until a
  // 1 placed 501 digits after the point tips it up to 9007199254740994.
  const std::vector<Case> cases = {
      {"0.1", 0.1},
      {"-1.25", -1.25},
      {"1.7976931348623157e308", max},
      {"1.7976931348623158e308", max},
      {"1.7976931348623159e308", std::nullopt},
      // The overflow boundary: halfway between the largest double and 2^1024.
      {"1.797693134862315807937289714053e308", max},
      {"1.7976931348623158079372897140531e308", std::nullopt},
      {"-2e308", std::nullopt},
      {"1e999999999", std::nullopt},
      {"1e99999999999999999999999", std::nullopt},
      {"4.9406564584124654e-324", tiny},
      {"2.4703282292062328e-324", tiny},
      {"2.4703282292062327e-324", 0.0},
      {"1e-400", 0.0},
      {"1e-999999999", 0.0},
      {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
      // Ties to even, decided by a digit far out.
      {"9007199254740993", 9007199254740992.0},
      {"9007199254740993" + std::string(500, '0') + "1e-501", 9007199254740994.0},
      {"0." + std::string(600, '0') + "1e601", 1.0},
      {"1" + std::string(400, '0') + "e-400", 1.0},
      {"123456789012345678901234567890e-10", 12345678901234567890.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const std::optional<double> d = dec(c.text).toDouble();
    // This has to stop the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(d.has_value(), c.expected.has_value());
    if (d) {
      EXPECT_EQ(*d, *c.expected);
    }
  }
  // The sign of zero survives.
  EXPECT_TRUE(std::signbit(*dec("-0").toDouble()));
  // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign needs its own check. It survives the
  // conversion even though isNegative is false for a negative zero.
  EXPECT_TRUE(std::signbit(*dec("-1e-400").toDouble()));
  EXPECT_FALSE(std::signbit(*dec("0.0").toDouble()));
}

TEST(DecimalTest, ToDoubleAgreesWithTheTextReader) {
  std::mt19937 rng(5);
  for (int i = 0; i < 5000; ++i) {
    // Exponents up to 330 either way reach past both ends of the double range, so overflow and
    // underflow are drawn as well as ordinary values.
    const std::string t = randomNumberText(rng, 30, 330);
    SCOPED_TRACE(t);
    double expected = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
    const std::optional<double> d = dec(t).toDouble();
    // On a range error std::from_chars leaves expected unchanged and does not say which end was
    // passed, so the value is compared only on success.
    if (r.ec == std::errc()) {
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(*d, expected);
      EXPECT_EQ(std::signbit(*d), std::signbit(expected));
    } else {
      // Out of range for the reader: too large for us too, or zero.
      if (d) {
        EXPECT_EQ(*d, 0.0);
      }
    }
  }
}

TEST(DecimalTest, ToInt64) {
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  };
  // The value decides and not the spelling: 120e-1 is 12 and is accepted, 12e-1 is 1.2 and is not.
  // The negative range reaches one further than the positive one, so 9223372036854775808 fits only
  // with a minus sign.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"2.0", 2},
      {"120e-1", 12},
      {"1e18", 1'000'000'000'000'000'000},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1e19", std::nullopt},
      {"1.5", std::nullopt},
      {"12e-1", std::nullopt},
      {"1e999999999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dec(c.text).toInt64(), c.expected);
  }
}

// The machine-word reading of integers stands in for the exact value in
// comparisons: wherever it gives a value, it is the exact one, and it
// compares with every bound that fits a word as the exact values do.
TEST(DecimalTest, SmallIntegerIsTheExactValueWhereItHasOne) {
  const char* const texts[] = {"0", "-0", "7", "-7", "10", "200", "60000", "-60000",
                               "999999999999999999", "-999999999999999999", "1000000000000000000", "0.5",
                               "1.0", "1e2", "-1E2", "12e-1", "-0.0", "9223372036854775807"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::optional<int64_t> word = Decimal::smallInteger(text);
    if (word) {
      // Both sides are optionals, so this also fails if toInt64 has no value where smallInteger
      // has one.
      EXPECT_EQ(word, dec(text).toInt64());
    }
    for (const char* boundText : texts) {
      const std::optional<int64_t> bound = dec(boundText).toInt64();
      // Bounds without an int64 value, such as 0.5 and 12e-1, are left out. 1.0 and 1e2 still
      // serve as bounds, because toInt64 reads them as 1 and 100.
      if (!word || !bound) continue;
      SCOPED_TRACE(boundText);
      EXPECT_EQ(*word < *bound ? -1 : *word > *bound ? 1 : 0, dec(text).compare(dec(boundText)));
    }
  }
  // Only plain integers of up to 18 digits are read.
  for (const char* text : {"1000000000000000000", "1.0", "1e2", "-0.0", "-", ""}) {
    // 1000000000000000000 has 19 digits, one more than is read. A lone minus and an empty text
    // must give no value; a zero here would pass for a real number.
    EXPECT_EQ(Decimal::smallInteger(text), std::nullopt) << text;
  }
}

TEST(DecimalTest, BoundText) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Plain notation is used while the leading digit's power of ten lies between -4 and 5: 999999
  // stays as it is, 1000000 becomes 1e+06. The exponent has a sign and at least two digits. It
  // counts from the leading digit, so 27 digits with e-999999999 give -999999999 + 26 =
  // -999999973.
  const Case cases[] = {
      {"10", "10"},
      {"0.5", "0.5"},
      {"100000", "100000"},
      {"1000000", "1e+06"},
      {"1234567", "1.234567e+06"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"0.01", "0.01"},
      {"-3", "-3"},
      {"0", "0"},
      {"-0", "0"},
      {"2.50", "2.5"},
      {"999999", "999999"},
      {"123456.7", "123456.7"},
      {"0.000123", "0.000123"},
      {"-1.5e-7", "-1.5e-07"},
      {"1e400", "1e+400"},
      {"1e-999999999", "1e-999999999"},
      {"1e999999999", "1e+999999999"},
      {"-1.5e-999999999", "-1.5e-999999999"},
      {"123456789012345678901234567e-999999999", "1.23456789012345678901234567e-999999973"},
      {"1234567890123456789", "1.234567890123456789e+18"},
      {"0.1234567890123456789", "0.1234567890123456789"},
      {"12345678901234567890123", "1.2345678901234567890123e+22"},
      // Longer than the float keeps: the shortest text that reads back to the
      // same float at that precision has fewer digits than the number. The
      // expected texts were worked out separately with exact rationals.
      {"832985945106827182057628951528e-28", "83.298594510682718205762895153"},
      {"52962565236549027617612e-4", "5.296256523654902761761e+18"},
      {"294836940378200457290858e-22", "29.483694037820045729086"},
      {"7640917428070963789200164212e-8", "7.64091742807096378920016421e+19"},
      {"3.14159265358979323846264338327950288", "3.1415926535897932384626433832795028"},
      {"0.30000000000000000000000000001", "0.30000000000000000000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(dec(c.text).boundText(), c.expected);
  }
}

// Where boundText keeps a number's own digits without searching, the exact
// search must agree: up to 18 digits, whole numbers, and fractions whose
// exponent is far enough below the digits. Just below that exponent the
// search runs, and the test only asks that it finds a text that is no longer.
TEST(DecimalTest, OwnDigitsShortcutAgreesWithTheSearch) {
  std::mt19937 rng(9);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  for (int i = 0; i < 2000; ++i) {
    const int64_t n = pick(1, 40);
    std::string digits = std::to_string(pick(1, 9));
    while (static_cast<int64_t>(digits.size()) < n) digits += static_cast<char>('0' + pick(0, 9));
    // The digits must look like those a Decimal holds, with no zero at either end. The first is
    // drawn from 1 to 9, and a final zero is replaced here.
    if (digits.back() == '0') digits.back() = '7';
    // This is 3.322 * n rounded up, plus 2, in integer arithmetic. For n = 20 it gives 67 + 2 =
    // 69, so case 1 below draws exponents from -74 to -69 and case 2 from -68 to -64, the two
    // sides of the limit.
    const int64_t threshold = (n * 33220 + 9999) / 10000 + 2;
    int64_t exponent;
    switch (i % 4) {
      case 0: exponent = pick(-60, 40); break;
      case 1: exponent = -threshold - pick(0, 5); break;
      case 2: exponent = -threshold + pick(1, 5); break;
      default: exponent = pick(0, 60); break;
    }
    SCOPED_TRACE(digits + "e" + std::to_string(exponent));
    const internal::DecimalDigits found = internal::shortestBoundDigits(digits, exponent);
    if (internal::boundKeepsOwnDigits(digits, exponent)) {
      EXPECT_EQ(found.digits, digits);
      EXPECT_EQ(found.exponent, exponent);
    } else {
      EXPECT_LE(found.digits.size(), digits.size());
      // The search may be needed only for numbers of more than 18 digits; this fails if
      // boundKeepsOwnDigits turns down a shorter one.
      EXPECT_GT(n, 18);
    }
  }
}

TEST(DecimalTest, CanonicalNumberText) {
  struct Case {
    double value;
    const char* expected;
  };
  // Plain notation runs from 0.000001 to just below 1e21, with zeros filling the places after the
  // last significant digit, as in 100000000000000000000. Outside that range the exponent is not
  // padded: 1e-7 here, where boundText would write 1e-07. Negative zero keeps its sign, which
  // boundText drops.
  const Case cases[] = {
      {1, "1"},
      {2.5, "2.5"},
      {-1.25, "-1.25"},
      {100, "100"},
      {0.1, "0.1"},
      {1234.5678, "1234.5678"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {123e-20, "1.23e-18"},
      {-0.0, "-0"},
      {0.0, "0"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(canonicalNumberText(c.value), c.expected);
  }
}

}  // namespace
}  // namespace vmfv::json
