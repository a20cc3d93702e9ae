#include "feedcheck/syntax_check.h"

#include <array>
#include <atomic>
#include <concepts>
#include <cstring>
#include <optional>
#include <utility>

#include "feedcheck/error_location.h"
#include "support/page_window.h"
#include "support/platform/large_stack.h"
#include "syntax/element_marks.h"
#include "syntax/scanner.h"
#include "syntax/tail_scan.h"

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
// places of strings and numbers move the window of a mapped feed. Marker is
// the ElementMarker of a reading from the start or the TailMarker of the
// second half's.
template <class Marker>
class NumberRangeCheck : public syntax::IgnoreTokens {
 public:
  NumberRangeCheck(PageWindow* window, Marker* marker) : window_(window), marker_(marker) {}

  void key(std::string_view k, bool) { moveTo(k.data()); }
  void string(std::string_view s, bool) { moveTo(s.data()); }
  void stretchAt(const char* p) { moveTo(p); }
  void arrayOpenedAt(const unsigned char* p) {
    if (marker_ != nullptr) marker_->opened(p);
  }
  void arrayCommaAt(const unsigned char* p) {
    if (marker_ != nullptr) marker_->comma(p);
  }
  void arrayClosedAt(const unsigned char* p) {
    if (marker_ != nullptr) marker_->closed(p);
  }
  void outerComma(const unsigned char* p)
    requires std::same_as<Marker, syntax::TailMarker>
  {
    if (marker_ != nullptr) marker_->outerComma(p);
  }
  void outerClosed(const unsigned char* p, bool object)
    requires std::same_as<Marker, syntax::TailMarker>
  {
    if (marker_ != nullptr) marker_->outerClosed(p, object);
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

 protected:
  // The first overflow of a later part of the text, when this part had none.
  void takeOverflowAfter(std::string_view later) {
    if (firstOverflow_.data() == nullptr) firstOverflow_ = later;
  }
  Marker* marker() const { return marker_; }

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
  Marker* marker_;
  std::string_view firstOverflow_;
};

// The second half of a text checked in two: read on a thread of its own
// from the split to the end.
struct SecondHalf {
  SecondHalf(std::string_view text, size_t split, const Bytes* bytes, bool withMarks)
      : text_(text), split_(split), marker(text.data(), split),
        numbers(bytes != nullptr ? &window.emplace(*bytes, split) : nullptr, withMarks ? &marker : nullptr) {}

  void read(const std::atomic<bool>* cancel) { outcome = syntax::scanTail(text_, split_, numbers, cancel); }

  std::string_view text_;
  size_t split_;
  // Pages before the split are the first half's to give back.
  std::optional<PageWindow> window;
  syntax::TailMarker marker;
  NumberRangeCheck<syntax::TailMarker> numbers;
  syntax::TailOutcome outcome;
};

// The first half's handler. At the split it waits for the second half and
// takes its results when they hold for the state the first half ended in;
// otherwise the reading goes on from the split itself.
class FirstHalf : public NumberRangeCheck<syntax::ElementMarker> {
 public:
  FirstHalf(PageWindow* window, syntax::ElementMarker* marker, platform::LargeStackThread& thread,
            SecondHalf& second)
      : NumberRangeCheck(window, marker), thread_(thread), second_(second) {}

  bool paused(const syntax::PauseState& state) {
    thread_.join();
    if (!second_.outcome.completes(state)) return false;
    takeOverflowAfter(second_.numbers.firstOverflow());
    if (marker() != nullptr) marker()->append(std::move(second_.marker));
    return true;
  }

 private:
  platform::LargeStackThread& thread_;
  SecondHalf& second_;
};

// The second half's reading needs little stack; this leaves room for
// sanitizer builds.
constexpr size_t kSecondHalfStackBytes = size_t{8} << 20;

// The head of the two report lines that carry a position.
void appendPosition(std::string& out, std::string_view kind, std::string_view path,
                    const ErrorLocation& loc) {
  out.append("JSON ").append(kind).append(" error in '").append(path);
  out.append("' at line ").append(std::to_string(loc.line));
  out.append(", character ").append(std::to_string(loc.character)).append(": ");
}

// The context line under the head line.
void appendExcerpt(std::string& out, const ErrorLocation& loc) {
  out.append("Context: ").append(loc.context).append("\n");
}

std::optional<FeedFault> check(std::string_view text, const Bytes* bytes, size_t split,
                               syntax::ElementMarks* marks);

}  // namespace

size_t chooseSplit(std::string_view text) {
  if (text.size() < kTwoThreadMinimum) return 0;
  // Within reach of the middle, forwards first.
  const size_t middle = text.size() / 2;
  const size_t reach = splitReach(text.size());
  if (const void* lf = std::memchr(text.data() + middle, '\n', reach)) {
    return static_cast<size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  }
  for (size_t i = middle; i > middle - reach; --i) {
    if (text[i - 1] == '\n') return i;
  }
  return 0;
}

std::optional<FeedFault> checkFeedSyntax(std::string_view text) {
  return check(text, nullptr, chooseSplit(text), nullptr);
}

std::optional<FeedFault> checkFeedSyntax(const Bytes& feed, syntax::ElementMarks* marks) {
  const size_t split = chooseSplit(feed.view());
  // The search read the pages about the middle; the halves read them again
  // when they get there (a text that fails at its first byte never does).
  const size_t middle = feed.size() / 2;
  const size_t reach = splitReach(feed.size());
  feed.release(middle > reach ? middle - reach : 0, middle + reach);
  return check(feed.view(), &feed, split, marks);
}

std::optional<FeedFault> checkFeedSyntaxSplitAt(std::string_view text, size_t split,
                                                syntax::ElementMarks* marks) {
  return check(text, nullptr, split, marks);
}

namespace {

std::optional<FeedFault> report(std::string_view text, const syntax::ScanOutcome& outcome,
                                std::string_view overflow) {
  if (!outcome.fault.ok()) {
    FeedFault fault;
    fault.kind = FeedFault::Kind::kSyntax;
    fault.message = outcome.fault.message();
    fault.offset = outcome.fault.offset;
    fault.place = outcome.fault.atEnd ? outcome.fault.offset : outcome.fault.offset - 1;
    return fault;
  }
  if (overflow.data() == nullptr) return std::nullopt;
  FeedFault fault;
  fault.kind = FeedFault::Kind::kType;
  // One past the index just after the number: the count of bytes up to and
  // including the byte that follows it.
  fault.place = static_cast<int64_t>(overflow.data() - text.data());
  fault.offset = fault.place + static_cast<int64_t>(overflow.size()) + 1;
  fault.got = "number ";
  fault.got.append(overflow);
  return fault;
}

std::optional<FeedFault> check(std::string_view text, const Bytes* bytes, size_t split,
                               syntax::ElementMarks* marks) {
  std::optional<PageWindow> window;
  if (bytes != nullptr) window.emplace(*bytes);
  PageWindow* const windowIfAny = window ? &*window : nullptr;
  syntax::ElementMarker marker(text.data());
  syntax::ElementMarker* const markerIfAny = marks != nullptr ? &marker : nullptr;

  std::optional<FeedFault> fault;
  if (split == 0 || split >= text.size() || text[split - 1] != '\n') {
    NumberRangeCheck<syntax::ElementMarker> numbers(windowIfAny, markerIfAny);
    const syntax::ScanOutcome outcome = syntax::scan(text, numbers, syntax::Mode::kWholeText);
    fault = report(text, outcome, numbers.firstOverflow());
  } else {
    SecondHalf second(text, split, bytes, marks != nullptr);
    std::atomic<bool> cancel{false};
    platform::LargeStackThread thread(kSecondHalfStackBytes, [&] { second.read(&cancel); });
    FirstHalf first(windowIfAny, markerIfAny, thread, second);
    const syntax::ScanOutcome outcome = syntax::scanWithPause(text, split, first);
    // A fault before the split makes the second half's work moot.
    cancel.store(true, std::memory_order_relaxed);
    thread.join();
    fault = report(text, outcome, first.firstOverflow());
  }
  if (!fault && marks != nullptr) *marks = marker.take();
  return fault;
}

}  // namespace

namespace {

// A look searches this far back from the end of the text for a line feed
// to pause at.
constexpr size_t kPauseSearch = size_t{1} << 20;

// The reading of one look: follows the text with a window of its pages, and
// at the pause keeps where it stands for the next look.
class ArrivingReading : public syntax::IgnoreTokens {
 public:
  ArrivingReading(const Bytes& text, size_t floor, size_t pause, syntax::ResumePoint& next)
      : window_(text, floor), pause_(pause), next_(next) {}

  void key(std::string_view k, bool) { window_.at(k.data()); }
  void string(std::string_view s, bool) { window_.at(s.data()); }
  void number(std::string_view n) { window_.at(n.data()); }
  void stretchAt(const char* p) { window_.at(p); }

  bool paused(const syntax::PauseState& state) {
    next_.offset = pause_;
    next_.expecting = state.expecting;
    next_.objects.assign(state.objects.begin(), state.objects.end());
    return true;
  }

 private:
  PageWindow window_;
  size_t pause_;
  syntax::ResumePoint& next_;
};

}  // namespace

uint64_t ArrivingFeedCheck::look(const Bytes& soFar) {
  const std::string_view text = soFar.view();
  if (!fault_ && text.size() > from_.offset) {
    // The pause: just after the last line feed in the last stretch, short
    // of the very end (where the reading would want more text); none when
    // there is no such line feed, and the reading then goes to the end.
    size_t pause = 0;
    const size_t searchFrom = std::max(from_.offset, text.size() > kPauseSearch ? text.size() - kPauseSearch : 0);
    for (size_t i = text.size() - 1; i > searchFrom; --i) {
      if (text[i - 1] == '\n') {
        pause = i;
        break;
      }
    }
    syntax::ResumePoint next = from_;
    ArrivingReading reading(soFar, from_.offset, pause, next);
    const syntax::ScanOutcome outcome = syntax::scanWithPauseFrom(text, from_, pause, reading);
    // A fault at the end of the text may be only the end of what has come
    // so far; one at a byte before it stays whatever follows.
    if (outcome.fault.kind == syntax::FaultKind::kInvalidCharacter &&
        outcome.fault.offset < static_cast<int64_t>(text.size())) {
      fault_ = static_cast<uint64_t>(outcome.fault.offset);
    }
    from_ = std::move(next);
  }
  if (fault_) {
    const uint64_t excerptEnd = *fault_ + static_cast<uint64_t>(kExcerptReach);
    return text.size() >= excerptEnd ? 0 : excerptEnd;
  }
  return text.size() + std::max<uint64_t>(step_, text.size() - from_.offset);
}

std::string faultMessage(const FeedFault& fault) {
  if (fault.kind != FeedFault::Kind::kType) return fault.message;
  std::string text = "expected ";
  text.append(kFloatTypeName).append(" but got ").append(fault.got);
  return text;
}

std::string faultExcerpt(const FeedFault& fault, std::string_view text) {
  std::string out;
  if (fault.kind != FeedFault::Kind::kOther) appendExcerpt(out, findLineAndCharacter(text, fault.offset));
  return out;
}

std::string describeFeedFault(const FeedFault& fault, std::string_view text,
                              std::string_view absolutePath) {
  std::string out;
  switch (fault.kind) {
    case FeedFault::Kind::kSyntax:
    case FeedFault::Kind::kType: {
      const ErrorLocation loc = findLineAndCharacter(text, fault.offset);
      appendPosition(out, fault.kind == FeedFault::Kind::kSyntax ? "syntax" : "type", absolutePath, loc);
      out.append(faultMessage(fault)).append("\n");
      appendExcerpt(out, loc);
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
