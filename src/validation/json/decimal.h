// Exact decimal numbers.
//
// A JSON number is measured exactly: comparisons, the whole-number test and
// multipleOf never go through binary floating point. Ordinary numbers take a
// machine-word path; long ones use GMP. Exponents are kept as integers, so
// 1e-999999999 and 1e999999999 cost no more than 1e-9.
//
//   Decimal x = Decimal::parse("0.3"), m = Decimal::parse("0.1");
//   x.isMultipleOf(m);            // true
//   Decimal::parse("1e6").boundText();   // "1e+06"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vmfv::json {

class Decimal {
 public:
  Decimal() = default;  // zero

  // text must be a JSON number (the scanner's grammar).
  static Decimal parse(std::string_view text);

  bool isZero() const { return digits_.empty(); }
  bool isNegative() const { return negative_ && !digits_.empty(); }
  bool isWhole() const;  // -0, 1.0 and 1e2 are whole; 1.5 and 1e-1 are not

  // -1, 0 or 1.
  int compare(const Decimal& other) const;

  // divisor > 0. Exact: 0.3 is a multiple of 0.1.
  bool isMultipleOf(const Decimal& divisor) const;

  // The nearest double (round to nearest, ties to even); nullopt when the
  // magnitude rounds beyond the largest finite double. Tiny values give 0 or
  // a subnormal. Negative zero stays negative.
  std::optional<double> toDouble() const;

  // The signed 64-bit value when the number is whole and in range.
  std::optional<int64_t> toInt64() const;

  // The value of a JSON number written as an integer of at most 18 digits
  // ("-12", "0"), read without parsing it whole: most numbers of a document
  // are such, and their bounds are too. nullopt for every other text.
  static std::optional<int64_t> smallInteger(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    int64_t v = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
  }

  // The decimal-bound text of messages: the value rounded to a binary float
  // with p = max(64, bit length of numerator, bit length of denominator)
  // significand bits, written with the fewest digits that read back to it;
  // plain form when -4 <= E < 6 (E: power of ten of the first digit), else
  // d.ddde+XX. 10 -> "10", 0.5 -> "0.5", 1000000 -> "1e+06", 0.00001 -> "1e-05".
  std::string boundText() const;

  // The value is (negative ? -1 : 1) * digits() * 10^exponent(). digits() has
  // no leading or trailing zeros and is empty for zero. An exponent written
  // beyond +-10^18 is read as +-10^18: such numbers lie far outside every
  // meaningful range, and they still compare exactly with all others.
  std::string_view digits() const { return digits_; }
  int64_t exponent() const { return exponent_; }

 private:
  std::string digits_;     // significant digits, no leading or trailing zeros
  int64_t exponent_ = 0;   // value = digits_ * 10^exponent_
  bool negative_ = false;
};

// ECMAScript Number::toString of a double (shortest round-trip digits; plain
// notation for 1e-6 <= |d| < 1e21, else 1e+21 / 1.5e-7), with -0 written "-0".
std::string canonicalNumberText(double d);

}  // namespace vmfv::json
