// The "format" keyword through the command line: for every known format
// name, a feed array of values that must pass followed by values that must
// fail, validated against {"items": {"format": NAME}}; the report must name
// exactly the failing positions, in order. Values come from the RFCs behind
// each format (3339, 5322/6532, 1123, 4291, 3986, 6570, 4122, 6901) and the
// tool's own rules where it departs from them (one-digit hours, ',' before
// fractions, date-times needing a zone, upper-case UUIDs refused).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

// Each row of a table becomes one JSON array, which is run through the tool once per format name,
// and the whole report is compared as text. What ties the table to the expected report is
// position: passing values come first, then four values of other kinds, then the failing ones and
// a final number. The expected field indexes are computed from the list sizes, so a row can grow
// without other edits. A value put in the wrong list shows up as an extra or missing error line
// and a different count.
struct FormatCase {
  // Both lists are run under each name, so a value belongs here only if all the names agree on it.
  std::vector<std::string> names;  // names that share the test
  // These are the decoded strings, not JSON text: "\n" here is a real newline, which jsonString
  // escapes when the feed is built. Avoid "{dir}" and "{dir-url}" in a value, since Sandbox::write
  // would replace them with a path.
  std::vector<std::string> pass;
  // Each value must give exactly one error, as the expected report has one line per entry.
  std::vector<std::string> fail;
};

// Builds host name labels of an exact length, to test both sides of the 63-byte limit.
std::string label(int n) { return std::string(n, 'a'); }

// Many failing values are near twins of passing ones, so that one rule decides: 2000-02-29 passes
// but 1900-02-29 fails, because a century is a leap year only when 400 divides it. When adding
// bytes as \x escapes, split the literal if a hex digit follows, or the escape swallows it.
std::vector<FormatCase> formatCases() {
  // Four of these joined by three dots make 4 * 63 + 3 = 255 bytes, which must pass. The failing
  // twin has 3 * 63 + 62 + 1 bytes and four dots, 256 in all, with no label over 63, so only the
  // total length can refuse it.
  const std::string l63 = label(63);
  return {
      {{"date"},
       {"2024-02-29", "2000-02-29", "0000-02-29", "1999-12-31", "2023-04-30", "2023-01-31"},
       {"2023-02-29", "1900-02-29", "2024-02-30", "2023-04-31", "2024-13-01", "2024-00-10", "2024-01-00", "2024-2-01",
        "20240101", "+2024-01-01", "2024-02-01T00:00:00Z", "2024-01-01\n", " 2024-01-01", ""}},
      {{"time"},
       {"9:30:00", "09:30:00", "00:00:00", "23:59:59", "10:00:00,5", "10:00:00.123Z", "10:00:00-05:00",
        "23:59:59+99:99"},
       {"23:59:60", "24:00:00", "10:60:00", "10:00", "10:0:00", "123:00:00", "10:00:00.", "10:00:00,", "10:00:00z",
        "10:00:00+0500", "10:00:00+05", "10:00:00 Z", "T10:00:00Z", "10:00:00Z\n"}},
      {{"date-time"},
       {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00.5+02:00", "2024-05-01T10:00:00,5Z", "2024-05-01T9:30:00-01:00",
        "2024-02-29T23:59:59Z", "2024-05-01", "9:30:00", "10:00:00Z"},
       {"2024-05-01T10:00:00", "2024-05-01t10:00:00z", "2024-05-01T10:00:00z", "2024-05-01 10:00:00Z",
        "2024-02-30", "2023-02-29T10:00:00Z", "24:00:00", "2024-05-01T24:00:00Z", "2024-05-01Z",
        "2024-05-01T10:00Z"}},
      {{"email", "idn-email"},
       {"ann@example.com", "ann@localhost", "ann.lee+tag@example.com", "!#$%&'*+-/=?^_`{|}~@example.com",
        "\"ann smith\"@example.com", "\"a\\\"b\"@example.com", "ann@[192.0.2.1]", "Ann Smith <ann@example.com>",
        "<ann@example.com>", "\"Smith, Ann\" <ann@example.com>", "ann(work)@example.com", "ann@example.com (Ann)",
        "(note) Ann <ann@example.com> (work)", "Ann\r\n Smith <ann@example.com>",
        "Jos\xC3\xA9 <jos\xC3\xA9@ex\xC3\xA4mple.com>"},
       {"ann@example.com, bob@example.com", "ann", "@example.com", "ann@", "ann@@example.com", "ann..lee@example.com",
        ".ann@example.com", "ann.@example.com", "ann smith@example.com", "ann@example..com", "Ann <ann@example.com",
        "ann@example.com>", "Ann <ann@example.com> extra", "ann@[192.0.2.1", "(open ann@example.com",
        "ann@example.com\n", ""}},
      {{"hostname"},
       {"example.com", "123", "a", "a-b.c-d.e", "xn--bcher-kva.example", "EXAMPLE.com", l63 + ".com",
        l63 + "." + l63 + "." + l63 + "." + l63},
       {"-a.com", "a-.com", "a..b", "example.com.", ".example.com", "a_b.com", "ex ample.com", "\xC3\xA9.com",
        label(64) + ".com", l63 + "." + l63 + "." + l63 + "." + label(62) + ".a", "example.com\n", ""}},
      {{"ipv4"},
       {"192.0.2.1", "0.0.0.0", "255.255.255.255", "::ffff:192.0.2.1", "::192.0.2.1"},
       {"192.0.2.01", "256.0.0.1", "192.0.2", "192.0.2.1.5", "1.2.3.-4", "0x7f.0.0.1", "192.0.2.1 ", "2001:db8::1",
        "::", ""}},
      {{"ipv6"},
       {"2001:db8::1", "::", "::1", "1::", "1:2:3:4:5:6:7:8", "2001:DB8:0:0:8:800:200C:417A", "::ffff:192.0.2.1",
        "1:2:3:4:5:6:192.0.2.1", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8"},
       {"192.0.2.1", "fe80::1%eth0", "[::1]", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "2001:db8:::1", "1::2::3",
        "12345::1", ":1::", "1:2:3:4:5:6:7:192.0.2.1", "::ffff:192.0.2.01", "g::1", ""}},
      {{"uri", "iri"},
       {"http://example.com/a?b#c", "urn:example:thing", "mailto:ann@example.com", "file:///tmp/a%20b",
        "HTTP://EXAMPLE.COM", "http://[::1]:80/", "http://example.com/\xE8\xB7\xAF"},
       {"../a", "//example.com/a", "a", "#frag", "http://example.com/a\\b", "http://h:x/", "http://[::1/", ":foo",
        "http://example.com/%zz", ""}},
      {{"uri-reference", "iri-reference"},
       {"../a", "", "#frag", "?q", "//example.com", "http://example.com", "a:b", "\xE8\xB7\xAF/a%20b"},
       {"a\\b", "http://h:x/", "%zz", ":foo", "http://[::1/"}},
      {{"uri-template"},
       {"http://example.com/{id}", "/a/{b}/{c}", "/plain", "{x}", "/a%7Bb%7D", "http://example.com/x?{q", "/a}b", ""},
       {"/a/{b", "/{a}/{b", "/a%7Bb", "a\\{b}", "http://h:x/{a}"}},
      {{"uuid"},
       {"123e4567-e89b-12d3-a456-426614174000", "00000000-0000-0000-0000-000000000000"},
       {"123E4567-E89B-12D3-A456-426614174000", "123e4567-e89b-12d3-a456-42661417400A",
        "123e4567e89b12d3a456426614174000", "123e4567-e89b-12d3-a456-42661417400",
        "{123e4567-e89b-12d3-a456-426614174000}", "123e4567-e89b-12d3-a456-426614174000\n",
        "g23e4567-e89b-12d3-a456-426614174000", ""}},
      {{"regex"},
       {"", "^a+$", "(?i)abc", "\\pL+", "a{2,3}", "[^~/]", "(?P<name>x)", "a*?", "\\d\\s\\w"},
       {"(?=a)", "(?!a)", "(?<=a)b", "(?<!a)b", "a(", "\\1", "[a", "*a", "a**"}},
      {{"json-pointer"},
       {"", "/", "//", "/a~0b/~1", "/a/0", "/a\nb", "/\xC3\xA9"},
       {"a", "/a~2", "/~", "/a~", "#/a", " /a"}},
      {{"relative-json-pointer"},
       {"0", "1/a", "2#", "10/a~1b", "0/", "0/a\nb"},
       {"", "01", "-1", "1a", "#", "0#/a", "/a", "1~", "1#\n"}},
  };
}

TEST(Formats, PassingAndFailingValues) {
  for (const FormatCase& c : formatCases()) {
    for (const std::string& name : c.names) {
      SCOPED_TRACE(name);
      // Values of other kinds are never judged; a number always fails.
      std::string feed = "[";
      // The comma after each value is valid JSON only because the closing 5 always follows.
      for (const std::string& v : c.pass) feed += jsonString(v) + ", ";
      feed += "null, true, {}, [], ";
      // The 4 counts the null, true, {} and [] just added and must change with them. For "date", 6
      // passing values put the first failing one at index 10.
      const size_t firstFailing = c.pass.size() + 4;
      for (const std::string& v : c.fail) feed += jsonString(v) + ", ";
      feed += "5]";
      // The extra one is the closing 5.
      const size_t failing = c.fail.size() + 1;

      std::string expected = "The document is not valid. Found " + std::to_string(failing) + " errors:\n";
      // Errors are numbered from 1 but array positions from 0: "date" has 14 failing strings, so
      // its lines run from "1) Field: 10" to "15) Field: 24".
      for (size_t i = 0; i < failing; ++i) {
        expected += std::to_string(i + 1) + ") Field: " + std::to_string(firstFailing + i) +
                    ", Error: Does not match format '" + name + "'\n";
      }
      // Prints the feed on a mismatch, so that a reported index can be matched to its value.
      SCOPED_TRACE(feed);
      EXPECT_EQ(validate("{\"items\": {\"format\": " + jsonString(name) + "}}", feed), expected);
    }
  }
}

TEST(Formats, UnknownNamesAndOtherKinds) {
  // A number as the whole document fails too, and is reported at "(root)" instead of an index.
  EXPECT_EQ(validate(R"({"format": "email"})", "5"),
            "The document is not valid. Found 1 errors:\n1) Field: (root), Error: Does not match format 'email'\n");
  // With an unknown name even the number 5 passes, unlike under a known one.
  EXPECT_EQ(validate(R"({"items": {"format": "phone"}})", R"([5, "anything", {}, null])"), "The document is valid\n");
  // Names are matched by case, so "Email" counts as unknown.
  EXPECT_EQ(validate(R"({"items": {"format": "Email"}})", R"([5, "x"])"), "The document is valid\n");
  // A format check beside others: all of them report.
  EXPECT_EQ(validate(R"({"format": "ipv4", "minLength": 9, "pattern": "^1"})", R"("2.0.0.0.0")"),
            "The document is not valid. Found 2 errors:\n"
            "1) Field: (root), Error: Does not match pattern '^1'\n"
            "2) Field: (root), Error: Does not match format 'ipv4'\n");
}

}  // namespace
}  // namespace vmfv::e2e
