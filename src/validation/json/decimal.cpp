#include "validation/json/decimal.h"

#include <gmp.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "support/out_of_memory.h"
#include "validation/json/internal/number_text.h"

namespace vmfv::json {
namespace {

// Written exponents are read up to this magnitude; see Decimal::exponent().
constexpr int64_t kExponentLimit = 1'000'000'000'000'000'000;

// Digit strings up to this length are below 10^19 and fit in 64 bits.
constexpr size_t kWordDigits = 19;

inline bool isDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

uint64_t wordOf(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

// GMP's own allocator prints its message and aborts when memory runs out;
// these end the run the way every other failed allocation does.
void* gmpAllocate(size_t bytes) {
  void* p = std::malloc(bytes);
  if (p == nullptr) outOfMemory();
  return p;
}
void* gmpReallocate(void* p, size_t, size_t bytes) {
  void* q = std::realloc(p, bytes);
  if (q == nullptr) outOfMemory();
  return q;
}
void gmpFree(void* p, size_t) { std::free(p); }

// Once, before the first GMP integer is made.
void useOurAllocator() {
  [[maybe_unused]] static const bool set = [] {
    mp_set_memory_functions(gmpAllocate, gmpReallocate, gmpFree);
    return true;
  }();
}

// Owns one GMP integer.
class BigInt {
 public:
  BigInt() {
    useOurAllocator();
    mpz_init(v_);
  }
  explicit BigInt(std::string_view digits) {
    useOurAllocator();
    std::string text(digits);
    mpz_init_set_str(v_, text.c_str(), 10);
  }
  BigInt(const BigInt&) = delete;
  BigInt& operator=(const BigInt&) = delete;
  ~BigInt() { mpz_clear(v_); }
  mpz_ptr get() { return v_; }
  mpz_srcptr get() const { return v_; }
  size_t bits() const { return mpz_sizeinbase(v_, 2); }

 private:
  mpz_t v_;
};

// Whether g = 2^i * 5^j with i, j <= room; strips g.
bool isSmoothWithin(uint64_t g, int64_t room) {
  const int twos = std::countr_zero(g);
  g >>= twos;
  int64_t fives = 0;
  while (g % 5 == 0) {
    g /= 5;
    ++fives;
  }
  return g == 1 && twos <= room && fives <= room;
}

bool isSmoothWithin(mpz_ptr g, int64_t room) {
  const mp_bitcnt_t twos = mpz_scan1(g, 0);
  mpz_fdiv_q_2exp(g, g, twos);
  BigInt five;
  mpz_set_ui(five.get(), 5);
  const mp_bitcnt_t fives = mpz_remove(g, g, five.get());
  return mpz_cmp_ui(g, 1) == 0 && static_cast<int64_t>(twos) <= room &&
         static_cast<int64_t>(fives) <= room;
}

}  // namespace

Decimal Decimal::parse(std::string_view text) {
  Decimal d;
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && text[i] == '-') {
    d.negative_ = true;
    ++i;
  }
  const size_t intBegin = i;
  while (i < n && isDigit(text[i])) ++i;
  const size_t intEnd = i;
  size_t fracBegin = i, fracEnd = i;
  if (i < n && text[i] == '.') {
    fracBegin = ++i;
    while (i < n && isDigit(text[i])) ++i;
    fracEnd = i;
  }
  int64_t written = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    while (i < n && isDigit(text[i])) {
      written = written > kExponentLimit / 10 ? kExponentLimit
                                               : std::min(written * 10 + (text[i] - '0'), kExponentLimit);
      ++i;
    }
    if (negativeExponent) written = -written;
  }

  const std::string_view intPart = text.substr(intBegin, intEnd - intBegin);
  const std::string_view fracPart = text.substr(fracBegin, fracEnd - fracBegin);
  // Significant digits run from the first non-zero digit to the last one,
  // across the point.
  size_t lead = intPart.find_first_not_of('0');
  std::string_view head, tail;  // the significant digits before and after the point
  if (lead != std::string_view::npos) {
    head = intPart.substr(lead);
    tail = fracPart;
  } else {
    lead = fracPart.find_first_not_of('0');
    if (lead == std::string_view::npos) return d;  // zero
    tail = fracPart.substr(lead);
  }
  const size_t fracLength = fracPart.size();
  size_t trailing = 0;
  if (!tail.empty() && tail.find_first_not_of('0') != std::string_view::npos) {
    while (tail[tail.size() - 1 - trailing] == '0') ++trailing;
    tail.remove_suffix(trailing);
  } else {
    // Only zeros after the point: they and the integer part's trailing
    // zeros go.
    trailing = tail.size();
    tail = {};
    size_t t = 0;
    while (head[head.size() - 1 - t] == '0') ++t;
    head.remove_suffix(t);
    trailing += t;
  }
  d.digits_.reserve(head.size() + tail.size());
  d.digits_.append(head).append(tail);
  d.exponent_ = written - static_cast<int64_t>(fracLength) + static_cast<int64_t>(trailing);
  return d;
}

bool Decimal::isWhole() const { return digits_.empty() || exponent_ >= 0; }

int Decimal::compare(const Decimal& other) const {
  const int a = isZero() ? 0 : (negative_ ? -1 : 1);
  const int b = other.isZero() ? 0 : (other.negative_ ? -1 : 1);
  if (a != b) return a < b ? -1 : 1;
  if (a == 0) return 0;
  // Same sign: compare magnitudes. The first digit stands at 10^(top - 1).
  int magnitude;
  const int64_t top = exponent_ + static_cast<int64_t>(digits_.size());
  const int64_t otherTop = other.exponent_ + static_cast<int64_t>(other.digits_.size());
  if (top != otherTop) {
    magnitude = top < otherTop ? -1 : 1;
  } else {
    const size_t common = std::min(digits_.size(), other.digits_.size());
    const int c = std::memcmp(digits_.data(), other.digits_.data(), common);
    if (c != 0) {
      magnitude = c < 0 ? -1 : 1;
    } else if (digits_.size() == other.digits_.size()) {
      magnitude = 0;
    } else {
      // The longer one has more non-zero digits after the common ones.
      magnitude = digits_.size() < other.digits_.size() ? -1 : 1;
    }
  }
  return a > 0 ? magnitude : -magnitude;
}

bool Decimal::isMultipleOf(const Decimal& divisor) const {
  if (isZero()) return true;
  if (divisor.isZero()) return false;
  // x = a * 10^p, m = b * 10^q, where a and b end in a non-zero digit, so
  // neither is divisible by 10. x / m = (a / b) * 10^(p - q).
  // When p < q this is a / (b * 10^(q - p)), never whole since 10 does not
  // divide a. Otherwise it is whole exactly when g = b / gcd(a, b) divides
  // 10^(p - q), that is g = 2^i * 5^j with i, j <= p - q. Only the digit
  // strings are ever turned into integers, so huge exponents cost nothing.
  const int64_t p = exponent_;
  const int64_t q = divisor.exponent_;
  if (p < q) return false;
  const int64_t room = p - q;
  if (digits_.size() <= kWordDigits && divisor.digits_.size() <= kWordDigits) {
    const uint64_t a = wordOf(digits_);
    const uint64_t b = wordOf(divisor.digits_);
    return isSmoothWithin(b / std::gcd(a, b), room);
  }
  BigInt a(digits_), b(divisor.digits_), g;
  mpz_gcd(g.get(), a.get(), b.get());
  mpz_divexact(b.get(), b.get(), g.get());
  return isSmoothWithin(b.get(), room);
}

std::optional<double> Decimal::toDouble() const {
  if (isZero()) return negative_ ? -0.0 : 0.0;
  // The value lies in [10^(top - 1), 10^top).
  const int64_t top = exponent_ + static_cast<int64_t>(digits_.size());
  const double zero = negative_ ? -0.0 : 0.0;
  if (top > 310) return std::nullopt;  // at least 10^309
  if (top < -330) return zero;         // below half the least subnormal
  // "-0.<digits>e<top>": the exponent stays small whatever the digits.
  std::string text;
  text.reserve(digits_.size() + 16);
  if (negative_) text.push_back('-');
  text.append("0.").append(digits_).push_back('e');
  text.append(std::to_string(top));
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)ptr;
  if (ec == std::errc()) return value;
  // Out of range: too large, or so small that it rounds to zero.
  if (top > 0) return std::nullopt;
  return zero;
}

std::optional<int64_t> Decimal::toInt64() const {
  if (isZero()) return 0;
  if (exponent_ < 0) return std::nullopt;
  if (static_cast<int64_t>(digits_.size()) + exponent_ > static_cast<int64_t>(kWordDigits)) {
    return std::nullopt;
  }
  uint64_t v = wordOf(digits_);  // fewer than 20 digits in all: below 10^19 < 2^64
  for (int64_t i = 0; i < exponent_; ++i) v *= 10;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative_) {
    if (v > kMax + 1) return std::nullopt;
    return static_cast<int64_t>(0 - v);  // two's complement: 2^63 becomes INT64_MIN
  }
  if (v > kMax) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::string Decimal::boundText() const {
  if (isZero()) return "0";
  if (internal::boundKeepsOwnDigits(digits_, exponent_)) {
    return internal::formatBound(negative_, digits_, exponent_);
  }
  const internal::DecimalDigits shortest = internal::shortestBoundDigits(digits_, exponent_);
  return internal::formatBound(negative_, shortest.digits, shortest.exponent);
}

namespace internal {

// Let x = a * 10^e with n digits, f the p-bit float nearest to x. Any other
// decimal of at most n digits lies on the grid of multiples of 10^e, so at
// least 10^e from x; if it read back to f as well, both would lie within
// half a unit in the last place of f, so ulp(f) >= 10^e. Since
// ulp(f) < 2^((e + n) log2(10) + 2 - p), x's own digits are the unique
// shortest text whenever p >= n log2(10) + 2. That holds:
//  - for n <= 18, as p >= 64 > 18 * 3.3220 + 2 (from 19 digits on the
//    search below decides; it is cheap for numbers of ordinary length);
//  - for e >= 0: x is an integer of at most p bits, so f = x, and another
//    decimal would need |y - x| <= ulp(f) / 2 <= 1/2;
//  - for e < 0 with k = -e >= n log2(10) + 1: the reduced denominator of
//    a / 10^k is at least 2^k, so p >= k + 1.
// Huge exponents thus never need the search below.
bool boundKeepsOwnDigits(std::string_view digits, int64_t exponent) {
  const int64_t n = static_cast<int64_t>(digits.size());
  if (n <= 18 || exponent >= 0) return true;
  const int64_t log2TenTimesN = (n * 33220 + 9999) / 10000;  // >= n * log2(10)
  return -exponent >= log2TenTimesN + 2;
}

namespace {

void setPow(mpz_ptr out, unsigned long base, int64_t exponent) {
  mpz_ui_pow_ui(out, base, static_cast<unsigned long>(exponent));
}

// The rounding interval of f = q * 2^b as integers X over 2^(b - 2), and
// the scaling that compares X * 2^(b - 2) with m * 10^g exactly.
class Interval {
 public:
  Interval(mpz_srcptr q, int64_t b, size_t p) : t_(b - 2) {
    mpz_mul_2exp(f_.get(), q, 2);
    mpz_add_ui(high_.get(), f_.get(), 2);
    // At the bottom of a binade the float below is half as far away.
    const bool binadeBottom = mpz_sizeinbase(q, 2) == p && mpz_scan1(q, 0) == p - 1;
    mpz_sub_ui(low_.get(), f_.get(), binadeBottom ? 1 : 2);
    // Under ties to even, a midpoint reads back to f when f's last bit is 0.
    inclusive_ = mpz_even_p(q) != 0;
  }

  // Whether some m * 10^g lies in the interval.
  bool holdsMultiple(int64_t g) {
    scale(g);
    BigInt m;
    smallestMultiple(m.get());
    mpz_mul(tmp_.get(), m.get(), den_.get());
    const int c = mpz_cmp(tmp_.get(), numHigh_.get());
    return inclusive_ ? c <= 0 : c < 0;
  }

  // Among the multiples of 10^g in the interval, the nearest to f (ties to
  // the even one). Some multiple must be there (holdsMultiple(g)).
  void nearestMultiple(int64_t g, mpz_ptr out) {
    scale(g);
    BigInt below, above, distBelow, distAbove;
    mpz_fdiv_q(below.get(), numF_.get(), den_.get());
    mpz_add_ui(above.get(), below.get(), 1);
    const bool belowIn = contains(below.get());
    const bool aboveIn = contains(above.get());
    if (belowIn != aboveIn) {
      mpz_set(out, belowIn ? below.get() : above.get());
      return;
    }
    mpz_mul(distBelow.get(), below.get(), den_.get());
    mpz_sub(distBelow.get(), numF_.get(), distBelow.get());
    mpz_mul(distAbove.get(), above.get(), den_.get());
    mpz_sub(distAbove.get(), distAbove.get(), numF_.get());
    const int c = mpz_cmp(distBelow.get(), distAbove.get());
    if (c < 0 || (c == 0 && mpz_even_p(below.get()))) {
      mpz_set(out, below.get());
    } else {
      mpz_set(out, above.get());
    }
  }

 private:
  // X * 2^t / 10^g = X * 2^max(t,0) * 10^max(-g,0) / (2^max(-t,0) * 10^max(g,0)).
  void scale(int64_t g) {
    mpz_set_ui(up_.get(), 1);
    mpz_set_ui(den_.get(), 1);
    if (g < 0) setPow(up_.get(), 10, -g);
    if (g > 0) setPow(den_.get(), 10, g);
    if (t_ > 0) mpz_mul_2exp(up_.get(), up_.get(), static_cast<mp_bitcnt_t>(t_));
    if (t_ < 0) mpz_mul_2exp(den_.get(), den_.get(), static_cast<mp_bitcnt_t>(-t_));
    mpz_mul(numLow_.get(), low_.get(), up_.get());
    mpz_mul(numHigh_.get(), high_.get(), up_.get());
    mpz_mul(numF_.get(), f_.get(), up_.get());
  }

  // The least m with m * den inside the low end.
  void smallestMultiple(mpz_ptr m) {
    if (inclusive_) {
      mpz_cdiv_q(m, numLow_.get(), den_.get());
    } else {
      mpz_fdiv_q(m, numLow_.get(), den_.get());
      mpz_add_ui(m, m, 1);
    }
  }

  bool contains(mpz_srcptr m) {
    mpz_mul(tmp_.get(), m, den_.get());
    const int lo = mpz_cmp(numLow_.get(), tmp_.get());
    const int hi = mpz_cmp(tmp_.get(), numHigh_.get());
    return inclusive_ ? (lo <= 0 && hi <= 0) : (lo < 0 && hi < 0);
  }

  int64_t t_;
  bool inclusive_;
  BigInt f_, low_, high_, up_, den_, numLow_, numHigh_, numF_, tmp_;
};

}  // namespace

DecimalDigits shortestBoundDigits(std::string_view digits, int64_t exponent) {
  // The exact fraction num / den in lowest terms.
  BigInt num(digits), den;
  mpz_set_ui(den.get(), 1);
  if (exponent >= 0) {
    BigInt scale;
    setPow(scale.get(), 10, exponent);
    mpz_mul(num.get(), num.get(), scale.get());
  } else {
    const int64_t k = -exponent;
    const int64_t twos = std::min<int64_t>(static_cast<int64_t>(mpz_scan1(num.get(), 0)), k);
    mpz_fdiv_q_2exp(num.get(), num.get(), static_cast<mp_bitcnt_t>(twos));
    int64_t fives = 0;
    while (fives < k && mpz_divisible_ui_p(num.get(), 5)) {
      mpz_divexact_ui(num.get(), num.get(), 5);
      ++fives;
    }
    setPow(den.get(), 5, k - fives);
    mpz_mul_2exp(den.get(), den.get(), static_cast<mp_bitcnt_t>(k - twos));
  }

  // Round num / den to p significant bits: q * 2^b, 2^(p-1) <= q < 2^p.
  const size_t p = std::max<size_t>({64, num.bits(), den.bits()});
  int64_t shift = static_cast<int64_t>(p) - (static_cast<int64_t>(num.bits()) - static_cast<int64_t>(den.bits()));
  BigInt q, r, n, d;
  for (;;) {
    mpz_set(n.get(), num.get());
    mpz_set(d.get(), den.get());
    if (shift > 0) mpz_mul_2exp(n.get(), n.get(), static_cast<mp_bitcnt_t>(shift));
    if (shift < 0) mpz_mul_2exp(d.get(), d.get(), static_cast<mp_bitcnt_t>(-shift));
    mpz_fdiv_qr(q.get(), r.get(), n.get(), d.get());
    if (q.bits() <= p) break;
    --shift;  // the quotient came out one bit long
  }
  mpz_mul_2exp(r.get(), r.get(), 1);
  const int half = mpz_cmp(r.get(), d.get());
  if (half > 0 || (half == 0 && mpz_odd_p(q.get()))) {
    mpz_add_ui(q.get(), q.get(), 1);
    if (q.bits() > p) {
      mpz_fdiv_q_2exp(q.get(), q.get(), 1);
      --shift;
    }
  }

  // The largest g such that a multiple of 10^g reads back to f gives the
  // fewest digits. x itself is such a multiple at g = exponent; nothing at
  // or above 10^(first digit + 2) is.
  Interval interval(q.get(), -shift, p);
  int64_t lo = exponent;
  int64_t hi = exponent + static_cast<int64_t>(digits.size()) + 1;
  while (hi - lo > 1) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (interval.holdsMultiple(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  BigInt m;
  interval.nearestMultiple(lo, m.get());

  DecimalDigits out;
  out.digits.resize(mpz_sizeinbase(m.get(), 10) + 2);
  mpz_get_str(out.digits.data(), 10, m.get());
  out.digits.resize(std::strlen(out.digits.c_str()));
  out.exponent = lo;
  while (out.digits.size() > 1 && out.digits.back() == '0') {
    out.digits.pop_back();
    ++out.exponent;
  }
  return out;
}

std::string formatBound(bool negative, std::string_view digits, int64_t exponent) {
  std::string out;
  if (negative) out.push_back('-');
  const int64_t n = static_cast<int64_t>(digits.size());
  const int64_t e = exponent + n - 1;  // power of ten of the first digit
  if (e >= -4 && e < 6) {
    if (exponent >= 0) {
      out.append(digits).append(static_cast<size_t>(exponent), '0');
    } else if (e >= 0) {
      out.append(digits.substr(0, static_cast<size_t>(e + 1)));
      out.push_back('.');
      out.append(digits.substr(static_cast<size_t>(e + 1)));
    } else {
      out.append("0.").append(static_cast<size_t>(-e - 1), '0').append(digits);
    }
    return out;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits.substr(1));
  }
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  const uint64_t magnitude = e < 0 ? 0 - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
  if (magnitude < 10) out.push_back('0');
  out.append(std::to_string(magnitude));
  return out;
}

}  // namespace internal

namespace internal {

// ECMAScript Number::toString laid over the shortest round-trip digits.
void appendNumberText(double d, std::string& out) {
  if (std::isnan(d)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(d)) {
    out.append(d < 0 ? "-Infinity" : "Infinity");
    return;
  }
  if (d == 0) {
    out.append(std::signbit(d) ? "-0" : "0");
    return;
  }
  char buf[40];
  const auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  // buf: [-]d[.ddd]e(+|-)dd
  std::string_view text(buf, static_cast<size_t>(result.ptr - buf));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const size_t ePos = text.find('e');
  char digits[20];
  int k = 0;
  for (char c : text.substr(0, ePos)) {
    if (c != '.') digits[k++] = c;
  }
  const std::string_view expText = text.substr(ePos + 1);
  int magnitude = 0;
  std::from_chars(expText.data() + 1, expText.data() + expText.size(), magnitude);
  // The value is 0.d1d2...dk * 10^n.
  const int n = (expText.front() == '-' ? -magnitude : magnitude) + 1;
  if (k <= n && n <= 21) {
    out.append(digits, static_cast<size_t>(k)).append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, static_cast<size_t>(n)).push_back('.');
    out.append(digits + n, static_cast<size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    out.append("0.").append(static_cast<size_t>(-n), '0').append(digits, static_cast<size_t>(k));
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<size_t>(k - 1));
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    out.append(std::to_string(n - 1 < 0 ? 1 - n : n - 1));
  }
}

}  // namespace internal

std::string canonicalNumberText(double d) {
  std::string out;
  internal::appendNumberText(d, out);
  return out;
}

}  // namespace vmfv::json
