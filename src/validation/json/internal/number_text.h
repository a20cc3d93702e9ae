// Pieces of the number texts of decimal.h, shared with canonical.cpp and open
// to the tests. Include "validation/json/decimal.h" instead of this file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vmfv::json::internal {

// A positive decimal value digits * 10^exponent, digits without leading or
// trailing zeros.
struct DecimalDigits {
  std::string digits;
  int64_t exponent = 0;
};

// Whether the shortest text of the p-bit float nearest to digits * 10^exponent
// is known, without search, to be those very digits.
bool boundKeepsOwnDigits(std::string_view digits, int64_t exponent);

// The exact search: rounds the value to the p-bit float (ties to even) and
// returns the fewest digits that read back to it, the nearest to it among
// those (ties to an even last digit). digits must not be empty.
DecimalDigits shortestBoundDigits(std::string_view digits, int64_t exponent);

// The %g-like layout of a bound: plain when -4 <= E < 6, else d.ddde+XX.
std::string formatBound(bool negative, std::string_view digits, int64_t exponent);

// canonicalNumberText(d), appended to out.
void appendNumberText(double d, std::string& out);

}  // namespace vmfv::json::internal
