#include "feedcheck/syntax_check.h"

#include <array>

#include "feedcheck/error_location.h"
#include "support/page_window.h"
#include "syntax/element_marks.h"
#include "syntax/scanner.h"

namespace vmfv::feedcheck {
namespace {

// A decimal number's magnitude overflows a double exactly when it is at least
// 2^1024 - 2^970: halfway between the largest double (2^1024 - 2^971) and
// 2^1024, where round-to-nearest-even goes up to infinity (IEEE 754-2008,
// 7.4). Its 309 decimal digits are worked out at compile time.
constexpr int kHalfwayDigitCount = 309;

struct DecimalDigits {
  std::array<char, kHalfwayDigitCount> mostSignificantFirst{};
};

constexpr DecimalDigits halfwayToInfinity() {
  // Little-endian limbs of nine decimal digits, wide enough for 2^1024.
  constexpr int kLimbs = kHalfwayDigitCount / 9 + 2;
  constexpr uint64_t kBase = 1000000000;
  std::array<uint64_t, kLimbs> value{};
  std::array<uint64_t, kLimbs> power970{};
  value[0] = 1;
  for (int power = 1; power <= 1024; ++power) {
    uint64_t carry = 0;
    for (uint64_t& limb : value) {
      limb = limb * 2 + carry;
      carry = limb / kBase;
      limb %= kBase;
    }
    if (power == 970) power970 = value;
  }
  uint64_t borrow = 0;  // value = 2^1024 - 2^970
  for (int i = 0; i < kLimbs; ++i) {
    const uint64_t take = power970[static_cast<size_t>(i)] + borrow;
    uint64_t& limb = value[static_cast<size_t>(i)];
    borrow = limb < take ? 1 : 0;
    limb = limb + borrow * kBase - take;
  }
  DecimalDigits out;
  for (int i = 0; i < kHalfwayDigitCount; ++i) {
    uint64_t limb = value[static_cast<size_t>(i / 9)];
    for (int k = 0; k < i % 9; ++k) limb /= 10;
    out.mostSignificantFirst[static_cast<size_t>(kHalfwayDigitCount - 1 - i)] =
        static_cast<char>('0' + limb % 10);
  }
  return out;
}

constexpr DecimalDigits kHalfway = halfwayToInfinity();
static_assert(kHalfway.mostSignificantFirst[0] == '1' && kHalfway.mostSignificantFirst[1] == '7' &&
                  kHalfway.mostSignificantFirst[2] == '9' &&
                  kHalfway.mostSignificantFirst[3] == '7',
              "2^1024 - 2^970 begins 1797...");

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number (as the scanner accepted it) rounds to infinity as a double.
// Exact for any count of digits and any exponent: the digits are compared
// with the halfway value, never converted.
bool roundsBeyondLargestDouble(std::string_view n) {
  size_t i = (!n.empty() && n[0] == '-') ? 1 : 0;
  const size_t intBegin = i;
  while (i < n.size() && isDigit(n[i])) ++i;
  const size_t intEnd = i;
  size_t fracBegin = i;
  size_t fracEnd = i;
  if (i < n.size() && n[i] == '.') {
    fracBegin = ++i;
    while (i < n.size() && isDigit(n[i])) ++i;
    fracEnd = i;
  }
  // The exponent saturates far beyond anything a text of any size could
  // bring back into range.
  constexpr int64_t kExponentCap = int64_t{1} << 50;
  int64_t exponent = 0;
  if (i < n.size() && (n[i] == 'e' || n[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n.size() && (n[i] == '+' || n[i] == '-')) negative = n[i++] == '-';
    for (; i < n.size() && isDigit(n[i]); ++i) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (n[i] - '0');
    }
    if (negative) exponent = -exponent;
  }

  // value = 0.D x 10^point, D being the digits from the first non-zero one.
  size_t first = intBegin;
  while (first < intEnd && n[first] == '0') ++first;
  int64_t point;
  if (first < intEnd) {
    point = static_cast<int64_t>(intEnd - first) + exponent;
  } else {
    first = fracBegin;
    while (first < fracEnd && n[first] == '0') ++first;
    if (first == fracEnd) return false;  // zero
    point = exponent - static_cast<int64_t>(first - fracBegin);
  }
  if (point != kHalfwayDigitCount) return point > kHalfwayDigitCount;

  // Same magnitude: compare digit by digit, the halfway value padded with
  // zeros. Equal counts as beyond: the tie rounds to infinity.
  int m = 0;
  for (size_t k = first; k < fracEnd; ++k) {
    if (k == intEnd) continue;  // the decimal point
    const char digit = n[k];
    const char half =
        m < kHalfwayDigitCount ? kHalfway.mostSignificantFirst[static_cast<size_t>(m)] : '0';
    if (digit != half) return digit > half;
    ++m;
  }
  // The digits ran out: equal so far, and the halfway value's remaining
  // digits decide (any non-zero one makes it larger).
  for (; m < kHalfwayDigitCount; ++m) {
    if (kHalfway.mostSignificantFirst[static_cast<size_t>(m)] != '0') return false;
  }
  return true;
}

// The scanner's handler for the check: only numbers are looked at, and the
// places of strings and numbers move the window of a mapped feed.
class NumberRangeCheck {
 public:
  NumberRangeCheck(PageWindow* window, syntax::ElementMarker* marker) : window_(window), marker_(marker) {}

  void beginObject() {}
  void endObject(bool) {}
  void beginArray() {}
  void endArray(bool) {}
  void key(std::string_view k, bool) { moveTo(k.data()); }
  void string(std::string_view s, bool) { moveTo(s.data()); }
  void literal(syntax::Literal, std::string_view) {}
  void comma() {}
  void colon() {}
  void arrayOpenedAt(const unsigned char* p) {
    if (marker_ != nullptr) marker_->opened(p);
  }
  void arrayCommaAt(const unsigned char* p) {
    if (marker_ != nullptr) marker_->comma(p);
  }
  void arrayClosedAt(const unsigned char* p) {
    if (marker_ != nullptr) marker_->closed(p);
  }

  void number(std::string_view n) {
    moveTo(n.data());
    if (firstOverflow_.data() != nullptr) return;
    // Without an exponent, fewer than 309 digits stay below 10^308, which a
    // double holds: the common case costs one short scan.
    if (n.size() < kHalfwayDigitCount && !hasExponent(n)) return;
    if (roundsBeyondLargestDouble(n)) firstOverflow_ = n;
  }

  std::string_view firstOverflow() const { return firstOverflow_; }

 private:
  static bool hasExponent(std::string_view n) {
    for (char c : n) {
      if ((c | 0x20) == 'e') return true;
    }
    return false;
  }

  void moveTo(const char* p) {
    if (window_ != nullptr) window_->at(p);
  }

  PageWindow* window_;
  syntax::ElementMarker* marker_;
  std::string_view firstOverflow_;
};

// The head of the two report lines that carry a position.
void appendPosition(std::string& out, std::string_view kind, std::string_view path,
                    const ErrorLocation& loc) {
  out.append("JSON ").append(kind).append(" error in '").append(path);
  out.append("' at line ").append(std::to_string(loc.line));
  out.append(", character ").append(std::to_string(loc.character)).append(": ");
}

std::optional<FeedFault> check(std::string_view text, PageWindow* window, syntax::ElementMarker* marker);

}  // namespace

std::optional<FeedFault> checkFeedSyntax(std::string_view text) { return check(text, nullptr, nullptr); }

std::optional<FeedFault> checkFeedSyntax(const Bytes& feed, syntax::ElementMarks* marks) {
  PageWindow window(feed);
  syntax::ElementMarker marker(feed.view().data());
  std::optional<FeedFault> fault = check(feed.view(), &window, marks != nullptr ? &marker : nullptr);
  if (!fault && marks != nullptr) *marks = marker.take();
  return fault;
}

namespace {

std::optional<FeedFault> check(std::string_view text, PageWindow* window, syntax::ElementMarker* marker) {
  NumberRangeCheck numbers(window, marker);
  const syntax::ScanOutcome outcome = syntax::scan(text, numbers, syntax::Mode::kWholeText);
  if (!outcome.fault.ok()) {
    FeedFault fault;
    fault.kind = FeedFault::Kind::kSyntax;
    fault.message = outcome.fault.message();
    fault.offset = outcome.fault.offset;
    return fault;
  }
  const std::string_view overflow = numbers.firstOverflow();
  if (overflow.data() == nullptr) return std::nullopt;
  FeedFault fault;
  fault.kind = FeedFault::Kind::kType;
  // One past the index just after the number: the count of bytes up to and
  // including the byte that follows it.
  fault.offset = static_cast<int64_t>(overflow.data() + overflow.size() - text.data()) + 1;
  fault.got = "number ";
  fault.got.append(overflow);
  return fault;
}

}  // namespace

std::string faultMessage(const FeedFault& fault) {
  if (fault.kind != FeedFault::Kind::kType) return fault.message;
  std::string text = "expected ";
  text.append(kFloatTypeName).append(" but got ").append(fault.got);
  return text;
}

std::string describeFeedFault(const FeedFault& fault, std::string_view text,
                              std::string_view absolutePath) {
  std::string out;
  switch (fault.kind) {
    case FeedFault::Kind::kSyntax:
    case FeedFault::Kind::kType: {
      const ErrorLocation loc = findLineAndCharacter(text, fault.offset);
      appendPosition(out, fault.kind == FeedFault::Kind::kSyntax ? "syntax" : "type", absolutePath, loc);
      out.append(faultMessage(fault));
      out.append("\nContext: ").append(loc.context).append("\n");
      break;
    }
    case FeedFault::Kind::kOther:
      out.append("JSON error in '")
          .append(absolutePath)
          .append("': ")
          .append(fault.message)
          .append("\n");
      break;
  }
  return out;
}

}  // namespace vmfv::feedcheck
