/*
 * Tables of texts and expected verdicts pin down the date-time, date and time formats. Each test
 * builds its own array and passes it to expectFormatCases, which runs checkString on every row and
 * reports a mismatch without stopping at it. The tests share no state, so a row can be added to
 * one table without touching the others.
 */
#include <gtest/gtest.h>

#include "formats/cases.h"

namespace vmfv::formats {
namespace {

// Three shapes pass: a date, a time with or without a zone, and both joined by a capital T, where
// the zone becomes mandatory.
TEST(DateTimeFormatTest, DateTime) {
  const FormatCase cases[] = {
      {"2024-05-01T10:00:00Z", true},
      {"2024-05-01T10:00:00.5+02:00", true},
      {"2024-05-01T10:00:00,5Z", true},
      {"2024-05-01T9:30:00-01:30", true},
      {"2024-05-01", true},   // a date alone
      {"9:30:00", true},      // a time alone
      {"10:00:00Z", true},
      {"2024-05-01T10:00:00", false},  // date with time needs a zone
      {"2024-05-01t10:00:00z", false},
      {"2024-05-01T10:00:00z", false},
      {"2024-05-01 10:00:00Z", false},
      {"2024-02-30", false},
      {"24:00:00", false},
      {"2024-05-01T10:00:00Zx", false},
      {"2024-05-01T10:00:00.Z", false},
      {"2024-05-01T10:00:00+0200", false},
      {"2024-05-01T", false},
      {" 2024-05-01", false},
      {"2024-05-01\n", false},
      {"", false},
  };
  expectFormatCases(Format::kDateTime, cases);
}

// The century rows separate the leap-year rules: 1900 divides by 4 and 100 but not 400, so
// February ends on the 28th, while 2000 keeps its 29th.
TEST(DateTimeFormatTest, DateChecksDaysPerMonthAndLeapYears) {
  const FormatCase cases[] = {
      {"2024-02-29", true},
      {"2000-02-29", true},   // divisible by 400
      {"0000-02-29", true},   // year zero is a leap year
      {"1900-02-28", true},
      {"2024-01-31", true},
      {"2024-04-30", true},
      {"2024-12-31", true},
      {"9999-12-31", true},
      {"0000-01-01", true},
      {"2023-02-29", false},
      {"1900-02-29", false},  // divisible by 100, not by 400
      {"2024-04-31", false},
      {"2024-06-31", false},
      {"2024-01-32", false},
      {"2024-01-00", false},
      {"2024-00-10", false},
      {"2024-13-01", false},
      {"2024-2-01", false},
      {"24-02-01", false},
      {"12024-02-01", false},
      {"2024/02/01", false},
      {"2024-02-01T00:00:00Z", false},
      {"10:00:00", false},
      {"", false},
  };
  expectFormatCases(Format::kDate, cases);
}

// The hour may have one digit, but minutes and seconds need two, and a fraction needs at least one
// digit after its '.' or ','. Seconds end at 59, so the leap second 23:59:60 fails.
TEST(DateTimeFormatTest, Time) {
  const FormatCase cases[] = {
      {"23:59:59+99:99", true},  // zone digits are not range-checked
      {"0:00:00", true},
      {"00:00:00", true},
      {"23:59:59.123456789", true},
      {"12:00:00,0", true},
      {"12:00:00-00:00", true},
      {"12:00:00Z", true},
      {"23:59:60", false},
      {"24:00:00", false},
      {"23:60:00", false},
      {"123:00:00", false},
      {"12:0:00", false},
      {"12:00:0", false},
      {"12:00", false},
      {"12:00:00.", false},
      {"12:00:00.5.5", false},
      {"12:00:00Z+01:00", false},
      {"12:00:00+1:00", false},
      {"12:00:00+01:0", false},
      {"12:00:00+01", false},
      {"2024-01-01", false},
      {"2024-01-01T12:00:00Z", false},
  };
  expectFormatCases(Format::kTime, cases);
}

}  // namespace
}  // namespace vmfv::formats
