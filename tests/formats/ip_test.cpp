#include <gtest/gtest.h>

#include "formats/cases.h"

namespace vmfv::formats {
namespace {

// A plain dotted address needs exactly four numbers from 0 to 255, with no sign, leading zero or
// surrounding space.
TEST(IpFormatTest, Ipv4) {
  const FormatCase cases[] = {
      {"192.0.2.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"10.0.100.9", true},
      {"::ffff:192.0.2.1", true},  // an IPv6 text with a dotted tail holds a '.'
      {"::1.2.3.4", true},
      {"192.0.2.01", false},  // leading zero
      {"00.1.2.3", false},
      {"256.0.0.1", false},
      {"1.2.3.300", false},
      {"1234.1.1.1", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1.2.3.4.", false},
      {".1.2.3.4", false},
      {"1..2.3", false},
      {"1.2.3.-4", false},
      {"1.2.3.+4", false},
      {"0x1.2.3.4", false},
      {" 1.2.3.4", false},
      {"1.2.3.4\n", false},
      {"1.2.3.4%eth0", false},
      {"2001:db8::1", false},  // no '.'
      {"", false},
  };
  expectFormatCases(Format::kIpv4, cases);
}

TEST(IpFormatTest, Ipv6) {
  const FormatCase cases[] = {
      {"2001:db8::1", true},
      {"::", true},
      {"::1", true},
      {"1::", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7::", true},  // "::" for a single zero group
      {"::2:3:4:5:6:7:8", true},
      {"1:2:3::6:7:8", true},
      {"FE80::aBcD", true},
      {"0000:0000::0001", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"::ffff:192.0.2.1", true},
      {"1::255.255.255.255", true},
      {"192.0.2.1", false},  // no ':'
      {"fe80::1%eth0", false},
      {"[::1]", false},
      {"1:2:3:4:5:6:7", false},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1:2:3:4:5:6:7:8::", false},  // "::" must stand for at least one group
      {"::1:2:3:4:5:6:7:8", false},
      {"1:2:3:4:5:6::1.2.3.4", false},
      {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"1::2::3", false},
      {":::1", false},
      {"1:::2", false},
      {":1::", false},
      {"::1:", false},
      {"1:", false},
      {":", false},
      {"12345::", false},
      {"g::1", false},
      {"::1.2.3.4:5", false},  // the dotted tail must come last
      {"1.2.3.4::", false},
      {"::1.2.3", false},
      {"::01.2.3.4", false},
      {"::256.1.1.1", false},
      {"::1 ", false},
      {"", false},
  };
  expectFormatCases(Format::kIpv6, cases);
}

}  // namespace
}  // namespace vmfv::formats
