// The report as printed: the count line, the numbering, the reported field
// and the descriptions rendered from the catalogue, with bounds and values
// in the texts that users see.

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

// Runs small schema and feed pairs through validate and compares the whole returned text, so
// wording, numbering, order and line ends all count. Tables of ReportCase hold the inputs with the
// expected text, and one loop per table checks them; the two tests without a table call validate
// directly. Expected texts with a single error are built by one(), while those with more errors
// spell out their own count line. No state passes from one case to the next.
struct ReportCase {
  const char* name;
  std::string schema;
  std::string feed;
  std::string out;
};

// The noun stays plural even for a count of one. The count is fixed here, so a case with two
// errors can't use this head.
const char kHead1[] = "The document is not valid. Found 1 errors:\n";

std::string one(const std::string& field, const std::string& error) {
  // The parentheses make the right side a std::string first; without them two character arrays
  // would be added, which doesn't compile.
  return kHead1 + ("1) Field: " + field + ", Error: " + error + "\n");
}

// Bounds print in plain form from 0.0001 up to below a million and in exponent form outside that:
// 100000 stays as it is, 1000000 becomes 1e+06 and 0.00001 becomes 1e-05. Several cases go past
// what a double holds. 1e400 would overflow, and 0.30000000000000001 is the same double as 0.3, so
// its digits would be lost from the message. In binary floating point 0.3 / 0.1 isn't exactly 3,
// yet 0.3 must pass as a multiple of 0.1.
TEST(ReportText, DecimalBounds) {
  const std::vector<ReportCase> cases = {
      {"maximum of a million", R"({"maximum": 1000000})", "1000001", one("(root)", "Must be less than or equal to 1e+06")},
      {"maximum below a million", R"({"maximum": 100000})", "100001",
       one("(root)", "Must be less than or equal to 100000")},
      {"maximum with seven digits", R"({"maximum": 1234567})", "1234568",
       one("(root)", "Must be less than or equal to 1.234567e+06")},
      {"maximum written with an exponent", R"({"maximum": 25e-1})", "3", one("(root)", "Must be less than or equal to 2.5")},
      {"minimum of a half", R"({"minimum": 0.5})", "0.4999", one("(root)", "Must be greater than or equal to 0.5")},
      {"small minimum, plain form", R"({"minimum": 0.0001})", "0", one("(root)", "Must be greater than or equal to 0.0001")},
      {"smaller minimum, exponent form", R"({"minimum": 0.00001})", "0",
       one("(root)", "Must be greater than or equal to 1e-05")},
      {"negative exclusive minimum", R"({"exclusiveMinimum": -2.5})", "-2.5", one("(root)", "Must be greater than -2.5")},
      {"exclusive maximum 10 with maximum 10", R"({"maximum": 10, "exclusiveMaximum": 10})", "10",
       one("(root)", "Must be less than 10")},
      {"draft 4 exclusive minimum", R"({"$schema": "http://json-schema.org/draft-04/schema#", "minimum": 3, "exclusiveMinimum": true})",
       "3", one("(root)", "Must be greater than 3")},
      {"multipleOf 0.01 on 0.035", R"({"multipleOf": 0.01})", "0.035", one("(root)", "Must be a multiple of 0.01")},
      {"multipleOf 0.1, only 0.35 fails", R"({"items": {"multipleOf": 0.1}})", "[0.3, 0.35, 7, 1e-1, 12.3, -0.7]",
       one("1", "Must be a multiple of 0.1")},
      {"maximum 1e400 admits the largest double", R"({"maximum": 1e400})", "1.7976931348623157e308",
       "The document is valid\n"},
      {"minimum 1e400 kept exactly", R"({"minimum": 1e400})", "1.7976931348623157e308",
       one("(root)", "Must be greater than or equal to 1e+400")},
      {"exact comparison beyond a double's digits", R"({"items": {"maximum": 0.30000000000000001}})",
       "[0.3, 0.30000000000000001, 0.30000000000000002]",
       one("2", "Must be less than or equal to 0.30000000000000001")},
  };
  for (const ReportCase& c : cases) {
    // Adds the case name to a failure message, since all rows share the one EXPECT_EQ below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(c.schema, c.feed), c.out);
  }
}

TEST(ReportText, ValuesInMessages) {
  const std::vector<ReportCase> cases = {
      {"enum with characters that are escaped",
       R"({"properties": {"kind": {"enum": ["movie", "show & tell", "<b>", "say \"hi\"", "back\\slash", "tab\t", 1.50, null, {"b": 1, "a": 2}]}}})",
       R"({"kind": "series"})",
       one("kind", R"(kind must be one of the following: "movie", "show \u0026 tell", "\u003cb\u003e", "say \"hi\"", )"
                   R"("back\\slash", "tab\t", 1.5, null, {"a":2,"b":1})")},
      {"enum list in canonical texts", R"({"enum": [1, {"a": [1, 2], "b": null}]})",
       R"([{"b": null, "a": [1.0, 2e0]}])", one("(root)", R"((root) must be one of the following: 1, {"a":[1,2],"b":null})")},
      {"enum of the equal value accepted", R"({"enum": [{"a": [1, 2], "b": null}]})", R"({"b": null, "a": [1.0, 2e0]})",
       "The document is valid\n"},
      {"const with an object, members sorted", R"({"const": {"b": [1.0, "\u00e9"], "a": {"y": 1e2, "x": -0}, "": 0.5}})",
       "{}", one("(root)", "(root) does not match: {\"\":0.5,\"a\":{\"x\":-0,\"y\":100},\"b\":[1,\"\xC3\xA9\"]}")},
      {"const path is the value's path", R"({"items": {"properties": {"kind": {"const": "movie"}}}})",
       R"([{"kind": "movie"}, {"kind": "show"}])", one("1.kind", R"(1.kind does not match: "movie")")},
      {"placeholders in inserted text stay as they are", R"({"required": ["{{.field}}", "a\"b"]})", "{}",
       "The document is not valid. Found 2 errors:\n"
       "1) Field: (root), Error: {{.field}} is required\n"
       "2) Field: (root), Error: a\"b is required\n"},
      {"unique items name the pairs", R"({"uniqueItems": true})", "[1, 1.0, 1]",
       "The document is not valid. Found 2 errors:\n"
       "1) Field: (root), Error: array items[0,1] must be unique\n"
       "2) Field: (root), Error: array items[1,2] must be unique\n"},
      {"type list text", R"({"type": ["string", "null"]})", "5",
       one("(root)", "Invalid type. Expected: [string,null], given: integer")},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(c.schema, c.feed), c.out);
  }
}

// The value decides the type, not the spelling: 10.0e-1 equals 1 and passes as an integer, while
// 1.5 and 1e-1 at indexes 4 and 5 fail.
TEST(ReportText, WholeNumbersAreIntegers) {
  EXPECT_EQ(validate(R"({"items": {"type": "integer"}})", "[1.0, 1e2, -0, 10.0e-1, 1.5, 1e-1, -0.0]"),
                     "The document is not valid. Found 2 errors:\n"
                     "1) Field: 4, Error: Invalid type. Expected: integer, given: number\n"
                     "2) Field: 5, Error: Invalid type. Expected: integer, given: number\n");
  // The same rule picks the type named after "given", so 1e2 is called an integer and 2.5 a
  // number.
  EXPECT_EQ(validate(R"({"items": {"type": "string"}})", "[1.0, 1e2, -0, 2.5]"),
            "The document is not valid. Found 4 errors:\n"
            "1) Field: 0, Error: Invalid type. Expected: string, given: integer\n"
            "2) Field: 1, Error: Invalid type. Expected: string, given: integer\n"
            "3) Field: 2, Error: Invalid type. Expected: string, given: integer\n"
            "4) Field: 3, Error: Invalid type. Expected: string, given: number\n");
}

// Eleven errors take both the numbering and the indexes to two digits. Sorting the fields as text
// would put 10 before 2 and fail here.
TEST(ReportText, CountAndNumbering) {
  std::string expected = "The document is not valid. Found 11 errors:\n";
  for (int i = 0; i < 11; ++i) {
    // Report numbers start at 1 and array indexes at 0, so the last line reads "11) Field: 10".
    expected += std::to_string(i + 1) + ") Field: " + std::to_string(i) + ", Error: Must be greater than or equal to 0\n";
  }
  EXPECT_EQ(validate(R"({"items": {"minimum": 0}})", "[-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1]"), expected);
  // The minimum itself is allowed, and a valid feed gets neither a count line nor a list.
  EXPECT_EQ(validate(R"({"items": {"minimum": 0}})", "[0, 1]"), "The document is valid\n");
}

// Paths are joined with dots and names aren't escaped, so different places can print alike: "a.b",
// "c.d" and index 0 give a.b.c.d.0, and a member named (root) looks like the root itself. Two
// nested empty names leave just the dot. When a name occurs twice the later value is checked: "s"
// would pass, but the 1 after it is reported.
TEST(ReportText, ReportedFields) {
  // The (root) row needs the j delimiter in its raw strings, because the )" inside the name would
  // otherwise end the literal early.
  const std::vector<ReportCase> cases = {
      {"empty member name under the root", R"({"properties": {"": {"type": "string"}}})", R"({"": 1})",
       one("", "Invalid type. Expected: string, given: integer")},
      {"empty names two levels down", R"({"properties": {"": {"properties": {"": {"type": "string"}}}}})",
       R"({"": {"": 1}})", one(".", "Invalid type. Expected: string, given: integer")},
      {"dots in member names", R"({"properties": {"a.b": {"properties": {"c.d": {"items": {"type": "string"}}}}}})",
       R"({"a.b": {"c.d": [1]}})", one("a.b.c.d.0", "Invalid type. Expected: string, given: integer")},
      {"a member named (root)", R"j({"properties": {"(root)": {"type": "string"}}})j", R"j({"(root)": 1})j",
       one("(root)", "Invalid type. Expected: string, given: integer")},
      {"escaped member name", R"({"properties": {"\u00e9 \"q\"": {"type": "string"}}})", R"({"\u00e9 \"q\"": 1})",
       one("\xC3\xA9 \"q\"", "Invalid type. Expected: string, given: integer")},
      {"later of two equal member names", R"({"properties": {"a": {"type": "string"}}})", R"({"a": "s", "a": 1})",
       one("a", "Invalid type. Expected: string, given: integer")},
      {"nested arrays", R"({"items": {"items": {"type": "string"}}})", R"([[], ["a", "b", 3]])",
       one("1.2", "Invalid type. Expected: string, given: integer")},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(validate(c.schema, c.feed), c.out);
  }
}

}  // namespace
}  // namespace vmfv::e2e
