// Dates and times, scanned by hand: the forms are small and fixed, and a
// scanner over the view needs no allocation and no expression engine.
//
// Pieces: D = YYYY-MM-DD (day checked against the month, Gregorian leap
// years, year 0000 counted as leap); T = H:MM:SS or HH:MM:SS with an optional
// '.' or ',' fraction; Z = 'Z' or +hh:mm / -hh:mm (digits not range-checked).
#include <cstddef>
#include <string_view>

#include "validation/formats/internal/checks.h"

namespace vmfv::formats::internal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ == text_.size(); }

  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Exactly `count` digits; their value, or -1.
  int digits(int count) {
    if (text_.size() - pos_ < static_cast<size_t>(count)) return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (!isDigit(c)) return -1;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }

  bool date() {
    int year = digits(4);
    if (year < 0 || !take('-')) return false;
    int month = digits(2);
    if (month < 1 || month > 12 || !take('-')) return false;
    int day = digits(2);
    return day >= 1 && day <= daysInMonth(year, month);
  }

  bool time() {
    // One or two hour digits: "9:30:00" is as good as "09:30:00".
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) return false;
    int hour = text_[pos_++] - '0';
    if (pos_ < text_.size() && isDigit(text_[pos_])) hour = hour * 10 + (text_[pos_++] - '0');
    if (hour > 23 || !take(':')) return false;
    int minute = digits(2);
    if (minute < 0 || minute > 59 || !take(':')) return false;
    int second = digits(2);
    if (second < 0 || second > 59) return false;
    if (take('.') || take(',')) {
      size_t start = pos_;
      while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
      if (pos_ == start) return false;
    }
    return true;
  }

  bool zone() {
    if (take('Z')) return true;
    if (!take('+') && !take('-')) return false;
    return digits(2) >= 0 && take(':') && digits(2) >= 0;
  }

 private:
  static bool isLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  }

  static int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool isDate(std::string_view text) {
  Scanner s(text);
  return s.date() && s.atEnd();
}

bool isTime(std::string_view text) {
  Scanner s(text);
  if (!s.time()) return false;
  return s.atEnd() || (s.zone() && s.atEnd());
}

bool isDateTime(std::string_view text) {
  // A date begins with four digits and a time with at most two before ':',
  // so the two shapes never compete for the same text.
  Scanner s(text);
  if (!s.date()) return isTime(text);
  if (s.atEnd()) return true;
  // A date with a time must carry its zone.
  return s.take('T') && s.time() && s.zone() && s.atEnd();
}

}  // namespace vmfv::formats::internal
