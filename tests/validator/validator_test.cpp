// The whole validation: failures of compiling and loading, schema cycles,
// very deep documents and schemas, and a repeatable order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "validator/memory_sources.h"

namespace vmfv::validator {
namespace {

using testing::MemoryFileSystem;
using testing::OfflineHttpClient;
using testing::validate;
using testing::reportFor;

// Reserves the final size up front, so the inputs of many thousand pieces are built without
// regrowing. A count of 0 gives an empty string.
std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// A failure replaces the list of violations with one line, "Schema validation error: " and its
// cause, even when the fault lies in the document. The document cases use the schema {}, which
// accepts every value, so the schema cannot be what fails. Blank text gives "EOF", while text that
// breaks off inside a value gives "unexpected EOF".
TEST(ValidateFailures, CompileAndLoadFailuresEndTheRun) {
  struct Case {
    const char* name;
    const char* schema;  // nullptr: no schema file
    const char* document;  // nullptr: no document file
    std::string report;
    bool documentRead;
  };
  const Case cases[] = {
      {"missing schema", nullptr, "{}",
       "Schema validation error: open /mem/schema.json: no such file or directory\n", false},
      {"faulty schema", R"({"minLength": -1})", "{}",
       "Schema validation error: minLength must be greater than or equal to 0\n", false},
      {"empty schema file", "  ", "{}", "Schema validation error: EOF\n", false},
      {"missing document", "{}", nullptr,
       "Schema validation error: open /mem/document.json: no such file or directory\n", true},
      {"document cut short", "{}", R"({"a": [1,)", "Schema validation error: unexpected EOF\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    if (c.schema != nullptr) fs.put("/mem/schema.json", c.schema);
    if (c.document != nullptr) fs.put("/mem/document.json", c.document);
    OfflineHttpClient http;
    // Goes through validate instead of reportFor because the test also needs the file system
    // afterwards, to see which files were asked for.
    std::unique_ptr<Validation> v = validate(testing::kSchemaSource, testing::kDocumentSource, fs, http);
    EXPECT_EQ(report::formatReport(v->outcome()), c.report);
    const std::vector<std::string>& reads = fs.reads();
    // The missing document counts as read, because the file system was asked for it before the
    // open failed. In the schema cases validate returns before it maps the document, so the path
    // must not show up as one read.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), "/mem/document.json") == 1, c.documentRead);
  }
}

// $ref, anyOf, allOf and not all apply their subschema to the value at hand, so following them
// back to the same node makes no progress. In the member case the walk first steps into "a", then
// allOf returns to #/properties/a with the same value 1. That has to be reported as a failure,
// since the walk would otherwise go round without end.
TEST(SchemaCycles, ReEnteringANodeForTheSameValueEndsValidation) {
  // Each schema leads back to a node without stepping into a member or element.
  struct Case {
    const char* name;
    std::string schema;
    std::string document;
  };
  std::string ring = R"({"$ref": "#/definitions/a0", "definitions": {)";
  // Each definition refers to the next, and the modulo closes the ring: a59 points to (59 + 1) %
  // 60, which is a0. The last entry gets "}}" instead of a comma, to close both the definitions
  // and the root object.
  for (int i = 0; i < 60; ++i) {
    ring += "\"a" + std::to_string(i) + "\": {\"$ref\": \"#/definitions/a" + std::to_string((i + 1) % 60) +
            "\"}";
    ring += i + 1 < 60 ? ", " : "}}";
  }
  const Case cases[] = {
      {"a root that only refers to itself", R"({"$ref": "#"})", "1"},
      {"an alternative that refers to the root", R"({"anyOf": [{"$ref": "#"}]})", "1"},
      {"through not", R"({"not": {"$ref": "#"}})", "{}"},
      {"through allOf inside a member", R"({"properties": {"a": {"allOf": [{"$ref": "#/properties/a"}]}}})",
       R"({"a": 1})"},
      {"a ring of sixty references", ring, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string report = reportFor(c.schema, c.document);
    // rfind with position 0 can match at the start alone, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(report.rfind("Schema validation error: schema cycle: ", 0), 0u) << report;
    // Exactly one line break means that the failure line is the whole report, with no violations
    // listed after it.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  }
}

TEST(SchemaCycles, MessageNamesTheNodeAndTheField) {
  // The node is named by its chain of names from the root: here the member
  // "a" or the reference node inside it, as the compiler shares them.
  const std::string report =
      reportFor(R"({"properties": {"a": {"$ref": "#/properties/a"}}})", R"({"a": {"b": 1}})");
  // The prefix stops right after "(root)/a" and the suffix begins at the space, so whatever names
  // the node more closely falls between the two.
  const std::string prefix = "Schema validation error: schema cycle: the schema at (root)/a";
  const std::string suffix = " leads back to itself without consuming the value at (root).a\n";
  EXPECT_EQ(report.rfind(prefix, 0), 0u) << report;
  EXPECT_TRUE(report.ends_with(suffix)) << report;
  // The prefix and suffix checks alone would accept any text between them. This bound leaves room
  // for five characters, the length of "/$ref", so the node may read (root)/a or (root)/a/$ref but
  // no longer chain.
  EXPECT_LE(report.size(), prefix.size() + suffix.size() + std::string_view("/$ref").size()) << report;
}

TEST(SchemaCycles, ReuseWithoutACycleIsFine) {
  // The same node entered twice one after the other, or again for a member,
  // is no cycle; neither is a long chain of references that ends.
  std::string chain = R"({"$ref": "#/definitions/a0", "definitions": {)";
  // a0 to a79 each refer to the next definition. Every entry may end in a comma because a80 is
  // appended after the loop.
  for (int i = 0; i < 80; ++i) {
    chain += "\"a" + std::to_string(i) + "\": {\"$ref\": \"#/definitions/a" + std::to_string(i + 1) + "\"}, ";
  }
  // The chain ends in a node that consumes the value: items steps into an element before "#" leads
  // back to the root. That step is what makes this recursion legal, unlike the cycles above. The
  // three closing braces end a80, the definitions and the root.
  chain += R"("a80": {"items": {"$ref": "#"}, "type": ["array", "integer"]}}})";
  // The value 0 fails the shared node "n" on all four references to it, yet three "greater than or
  // equal" entries appear. anyOf lists one of its failing alternatives after its own entry (1 and
  // 2), while allOf lists both of its parts before its own entry (3 to 5).
  EXPECT_EQ(reportFor(R"({"definitions": {"n": {"minimum": 1}},
                          "allOf": [{"$ref": "#/definitions/n"}, {"$ref": "#/definitions/n"}],
                          "anyOf": [{"$ref": "#/definitions/n"}, {"$ref": "#/definitions/n"}]})",
                      "0"),
            "The document is not valid. Found 5 errors:\n"
            "1) Field: (root), Error: Must validate at least one schema (anyOf)\n"
            "2) Field: (root), Error: Must be greater than or equal to 1\n"
            "3) Field: (root), Error: Must be greater than or equal to 1\n"
            "4) Field: (root), Error: Must be greater than or equal to 1\n"
            "5) Field: (root), Error: Must validate all the schemas (allOf)\n");
  // Every level of this document passes through the 81 references again.
  EXPECT_EQ(reportFor(chain, "[[1, [2, [3]]], 4]"), "The document is valid\n");
  // The field gives the index at each level: element 0 is [1, [2, ["x"]]], its element 1 is [2,
  // ["x"]], that one's element 1 is ["x"], and "x" is element 0 there, hence 0.1.1.0.
  EXPECT_EQ(reportFor(chain, "[[1, [2, [\"x\"]]], 4]"),
            "The document is not valid. Found 1 errors:\n"
            "1) Field: 0.1.1.0, Error: Invalid type. Expected: [array,integer], given: string\n");
}

// Schema and document are nested independently here: the schema is one small recursive node, and
// the document alone supplies the depth. The walk and the building of the field text must both
// cope with ten thousand levels.
TEST(DeepValues, TenThousandLevelsOfDocument) {
  constexpr size_t kDepth = 10000;
  const std::string schema = R"({"type": ["array", "integer"], "items": {"$ref": "#"}})";
  EXPECT_EQ(reportFor(schema, repeat("[", kDepth) + "1" + repeat("]", kDepth)), "The document is valid\n");

  // The offending string sits at index 0 of every array, so its field is 10,000 zeros joined by
  // dots. pop_back drops the dot after the last one.
  std::string field = repeat("0.", kDepth);
  field.pop_back();
  EXPECT_EQ(reportFor(schema, repeat("[", kDepth) + "\"x\"" + repeat("]", kDepth)),
            "The document is not valid. Found 1 errors:\n1) Field: " + field +
                ", Error: Invalid type. Expected: [array,integer], given: string\n");

  // A failure merged up through every level of anyOf: each level adds its
  // own entry (the field texts alone grow with the square of the depth, so
  // this one is less deep).
  constexpr size_t kObjects = 2000;
  // An object fails the second alternative with a single type violation, yet the expected report
  // follows the first one at each level, even where that one brings many more entries. The choice
  // therefore does not simply go to the alternative with the fewest entries.
  const std::string objectSchema =
      R"({"anyOf": [{"properties": {"a": {"$ref": "#"}}, "required": ["a"]}, {"type": "integer"}]})";
  // 1999 wrappers around an innermost {} make 2000 objects. Each adds one anyOf entry, and the
  // innermost adds "a is required", which gives 2000 + 1 = 2001 entries.
  std::string objects = repeat(R"({"a":)", kObjects - 1) + "{}" + repeat("}", kObjects - 1);
  std::string report = reportFor(objectSchema, objects);
  std::string deepest = repeat("a.", kObjects - 1);
  deepest.pop_back();
  // The field texts alone come to about four million characters, so the test looks at the start
  // and the last entry, and a failure prints 300 characters at most.
  EXPECT_EQ(report.rfind("The document is not valid. Found 2001 errors:\n"
                         "1) Field: (root), Error: Must validate at least one schema (anyOf)\n"
                         "2) Field: a, Error: Must validate at least one schema (anyOf)\n", 0),
            0u)
      << report.substr(0, 300);
  EXPECT_NE(report.find("2001) Field: " + deepest + ", Error: a is required\n"), std::string::npos);
}

// Here the schema supplies the depth and the document is a single number, so compiling and walking
// must both cope with nearly ten thousand nested nodes.
TEST(DeepValues, TenThousandLevelsOfSchema) {
  // not(not(...not({})...)): passes exactly when the count of "not" is even.
  for (size_t nots : {9998u, 9999u}) {
    SCOPED_TRACE(nots);
    std::string schema = repeat(R"({"not":)", nots) + "{}" + repeat("}", nots);
    EXPECT_EQ(reportFor(schema, "1"),
              nots % 2 == 0 ? std::string("The document is valid\n")
                            : "The document is not valid. Found 1 errors:\n"
                              "1) Field: (root), Error: Must not validate the schema (not)\n");
  }
}

// Definitions d0 .. d<n>, where d<i> is an allOf of two references to
// d<i+1> and the last one wants a string: one value fails along 2^n paths.
std::string chainOfDefinitions(int n) {
  std::string defs;
  for (int i = 0; i < n; ++i) {
    // Both parts of the allOf are the same reference, which is what doubles the number of paths at
    // each step.
    const std::string next = "{\"$ref\": \"#/definitions/d" + std::to_string(i + 1) + "\"}";
    defs += "\"d" + std::to_string(i) + "\": {\"allOf\": [" + next + ", " + next + "]}, ";
  }
  // The loop leaves a trailing comma, so this definition must come last. With n = 0 it is the sole
  // definition, and the root refers straight to it.
  defs += "\"d" + std::to_string(n) + "\": {\"type\": \"string\"}";
  return "{\"definitions\": {" + defs + "}, \"$ref\": \"#/definitions/d0\"}";
}

// The report gives an exact count up to the ceiling and "more than" once a further violation
// exists: [1, 2, 3] yields "Found 3 errors", and [1, 2, 3, 4] yields "more than 3" with the same
// three lines.
TEST(Ceilings, TheListingStopsAndSaysSo) {
  const std::string more3 = "The document is not valid. Found more than 3 errors; only the first 3 are listed:\n";
  const std::string notString = ", Error: Invalid type. Expected: string, given: integer\n";
  const std::string allOf = ", Error: Must validate all the schemas (allOf)\n";
  const std::string threeItems = "1) Field: 0" + notString + "2) Field: 1" + notString + "3) Field: 2" + notString;
  // The integer inside 40 nested arrays has a field of 40 zeros, "0" and then ".0" 39 times.
  // Cutting two characters in the recursive case gives the array that holds the integer, where
  // allOf fails after its two parts.
  const std::string deepest = std::string("0").append(repeat(".0", 39));
  // Each alternative fails; the first fails least and is listed.
  const std::string twoAlternatives =
      R"([{"items": {"type": "string"}}, {"items": {"type": "string"}, "minItems": 9}])";
  // Some cases could not finish if every violation were collected before the list is cut. With 40
  // definitions the value fails along 2^40 paths, about a trillion, and the recursive schema
  // doubles in the same way at each of its 40 arrays.
  const struct {
    const char* name;
    std::string schema;
    std::string document;
    std::string report;
  } cases[] = {
      {"at the ceiling: the report as always", R"({"items": {"type": "string"}})", "[1, 2, 3]",
       "The document is not valid. Found 3 errors:\n" + threeItems},
      {"one beyond", R"({"items": {"type": "string"}})", "[1, 2, 3, 4]", more3 + threeItems},
      {"a chain of 40 definitions", chainOfDefinitions(40), "1",
       more3 + "1) Field: (root)" + notString + "2) Field: (root)" + notString + "3) Field: (root)" + allOf},
      {"a recursive schema", R"({"type": "array", "allOf": [{"items": {"$ref": "#"}}, {"items": {"$ref": "#"}}]})",
       repeat("[", 40) + "1" + repeat("]", 40),
       more3 + "1) Field: " + deepest + ", Error: Invalid type. Expected: array, given: integer\n" + "2) Field: " +
           deepest + ", Error: Invalid type. Expected: array, given: integer\n" + "3) Field: " +
           deepest.substr(0, deepest.size() - 2) + allOf},
      // Stopped inside a sub-walk whose entries are merged only at its end,
      // after the entry of the keyword that it explains: that entry comes
      // first, as in the whole list.
      {"inside the best alternative of anyOf", "{\"anyOf\": " + twoAlternatives + "}", "[1, 2, 3, 4]",
       more3 + "1) Field: (root), Error: Must validate at least one schema (anyOf)\n2) Field: 0" + notString +
           "3) Field: 1" + notString},
      {"inside the best alternative of oneOf", "{\"oneOf\": " + twoAlternatives + "}", "[1, 2, 3, 4]",
       more3 + "1) Field: (root), Error: Must validate one and only one schema (oneOf)\n2) Field: 0" +
           notString + "3) Field: 1" + notString},
      {"inside then", R"({"if": {"type": "array"}, "then": {"items": {"type": "string"}}})", "[1, 2, 3, 4]",
       more3 + "1) Field: (root), Error: Must validate \"then\" as \"if\" was valid\n2) Field: 0" + notString +
           "3) Field: 1" + notString},
      {"inside the best element of contains", R"({"contains": {"items": {"type": "string"}}})",
       "[[1, 2, 3, 4], [1, 2, 3, 4, 5]]",
       more3 + "1) Field: (root), Error: At least one of the items must match\n2) Field: 0.0" + notString +
           "3) Field: 0.1" + notString},
      {"inside propertyNames",
       R"({"propertyNames": {"allOf": [{"maxLength": 1}, {"maxLength": 1}, {"maxLength": 1}, {"maxLength": 1}]}})",
       R"({"ab": 1})", more3 + "1) Field: (root), Error: Property name of \"ab\" does not match\n" +
                           "2) Field: (root), Error: String length must be less than or equal to 1\n" +
                           "3) Field: (root), Error: String length must be less than or equal to 1\n"},
      {"inside a remembered reference",
       R"({"items": {"$ref": "#/definitions/list"},
           "definitions": {"list": {"items": {"$ref": "#/definitions/list"}, "type": ["array", "string"]}}})",
       "[[1, 2, 3, 4]]",
       more3 + "1) Field: 0.0, Error: Invalid type. Expected: [array,string], given: integer\n" +
           "2) Field: 0.1, Error: Invalid type. Expected: [array,string], given: integer\n" +
           "3) Field: 0.2, Error: Invalid type. Expected: [array,string], given: integer\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ceilings takes the number of violations first and the size of the report second. The size
    // stays at its constant, so the count of three decides where these listings stop.
    EXPECT_EQ(reportFor(c.schema, c.document, Ceilings{3, kMaxReportBytes}), c.report);
  }
}

// A combinator's violation counts the violations of its subschemas that it
// stands for, which follow it (allOf: precede it); a oneOf that several
// alternatives match has none. Every violation names the node that recorded it.
TEST(Combinators, ViolationsCountTheirCauses) {
  // Causes are counted through all levels, not just the next one down. In the last case the first
  // alternative fails three ways and the second gives a oneOf with one invalid_type below it. The
  // second is listed, so the anyOf has 2 causes and the oneOf has 1.
  const struct {
    const char* name;
    const char* schema;
    const char* document;
    const char* kinds;  // each violation's key, and "<N" for N causes
  } cases[] = {
      {"anyOf, both alternatives fail", R"({"anyOf": [{"type": "string"}, {"type": "boolean"}]})", "4",
       "number_any_of<1 invalid_type"},
      {"anyOf of one alternative", R"({"anyOf": [{"minimum": 9, "multipleOf": 2}]})", "3",
       "number_any_of<2 multiple_of number_gte"},
      {"oneOf, none matches", R"({"oneOf": [{"minimum": 10, "multipleOf": 3}, {"minimum": 10, "multipleOf": 3, "maximum": 1}]})",
       "4", "number_one_of<2 multiple_of number_gte"},
      {"oneOf, two match", R"({"oneOf": [{"minimum": 0}, {"maximum": 10}]})", "5", "number_one_of"},
      {"allOf", R"({"allOf": [{"maxLength": 1}, {"pattern": "^x"}]})", "\"abc\"",
       "string_lte pattern number_all_of<2"},
      {"then", R"({"if": {"type": "integer"}, "then": {"minimum": 10}})", "3", "condition_then<1 number_gte"},
      {"else", R"({"if": {"type": "string"}, "else": {"minimum": 10}})", "3", "condition_else<1 number_gte"},
      {"not has none", R"({"not": {"type": "integer"}})", "3", "number_not"},
      {"anyOf inside allOf", R"({"allOf": [{"anyOf": [{"type": "string"}, {"type": "boolean"}]}]})", "1",
       "number_any_of<1 invalid_type number_all_of<2"},
      {"oneOf below a failing alternative",
       R"({"anyOf": [{"minimum": 5, "maximum": 0, "multipleOf": 7}, {"oneOf": [{"type": "string"}, {"type": "boolean"}]}]})",
       "1", "number_any_of<2 number_one_of<1 invalid_type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.put("/mem/schema.json", c.schema);
    fs.put("/mem/document.json", c.document);
    OfflineHttpClient http;
    std::unique_ptr<Validation> v = validate(testing::kSchemaSource, testing::kDocumentSource, fs, http);
    // A failed run has no violations to compare, so this ends the test and prints the failure
    // text.
    ASSERT_FALSE(v->outcome().failed) << v->outcome().failure;
    std::string kinds;
    // Joins the keys in report order with single spaces, so one comparison covers the order, the
    // kinds and the cause counts. A violation without causes gets no "<" suffix, so "number_not"
    // also asserts a count of zero.
    for (const report::ResultError& error : v->outcome().result.errors()) {
      if (!kinds.empty()) kinds.push_back(' ');
      kinds.append(report::kindKey(error.kind));
      if (error.causes != 0) kinds.append("<" + std::to_string(error.causes));
      EXPECT_NE(error.schemaNode, report::kNoSchemaNode);
    }
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST(Ceilings, ReportBytes) {
  // The long names make the field text dominate. Each line has 10 + 201 + 56 = 267 characters, so
  // two lines take 534 and three take 801.
  const std::string longName(200, 'n');
  const std::string document = "{\"" + longName + "1\": 1, \"" + longName + "2\": 2, \"" + longName + "3\": 3}";
  const std::string schema = R"({"additionalProperties": {"type": "string"}})";
  const std::string line1 = "1) Field: " + longName + "1, Error: Invalid type. Expected: string, given: integer\n";
  const std::string line2 = "2) Field: " + longName + "2, Error: Invalid type. Expected: string, given: integer\n";
  // The limit of 700 lies between two and three lines, so the third violation is dropped and the
  // header speaks of more than 2. The violation ceiling stays at its constant so that it does not
  // interfere.
  EXPECT_EQ(reportFor(schema, document, Ceilings{kMaxViolations, 700}),
            "The document is not valid. Found more than 2 errors; only the first 2 are listed:\n" + line1 + line2);
  // The first violation is listed whatever its size.
  EXPECT_EQ(reportFor(schema, document, Ceilings{kMaxViolations, 10}),
            "The document is not valid. Found more than 1 errors; only the first 1 are listed:\n" + line1);
}

TEST(Order, MembersInDocumentOrderAndRepeatable) {
  // Members are visited in the order the document lists them (dependencies
  // and the member checks), patterns and declared members in the schema's.
  const std::string schema = R"({
      "patternProperties": {"^a": {"type": "string"}, "b$": {"type": "string"}, "c": {"maximum": 0}},
      "additionalProperties": {"type": "boolean"},
      "properties": {"ab": {"minimum": 10}, "zz": {"minimum": 10}, "cc": {"minimum": 10}},
      "dependencies": {"ab": ["q1"], "zz": ["q2"], "cc": ["q3"]}})";
  const std::string document = R"({"zz": 1, "ab": 2, "xb": 3, "cc": 4, "abc": 5, "y": 6, "ca": 7})";
  // Three groups follow one another: dependencies (1 to 3, zz first), pattern and additional
  // member checks (4 to 11), then declared members (12 to 14, ab first). zz has no entry in the
  // middle group: no pattern matches it, and being declared it is not an additional member. y is
  // neither declared nor matched, so the boolean rule applies to it.
  const std::string expected =
      "The document is not valid. Found 14 errors:\n"
      "1) Field: (root), Error: Has a dependency on q2\n"
      "2) Field: (root), Error: Has a dependency on q1\n"
      "3) Field: (root), Error: Has a dependency on q3\n"
      "4) Field: ab, Error: Invalid type. Expected: string, given: integer\n"
      "5) Field: ab, Error: Invalid type. Expected: string, given: integer\n"
      "6) Field: xb, Error: Invalid type. Expected: string, given: integer\n"
      "7) Field: cc, Error: Must be less than or equal to 0\n"
      "8) Field: abc, Error: Invalid type. Expected: string, given: integer\n"
      "9) Field: abc, Error: Must be less than or equal to 0\n"
      "10) Field: y, Error: Invalid type. Expected: boolean, given: integer\n"
      "11) Field: ca, Error: Must be less than or equal to 0\n"
      "12) Field: ab, Error: Must be greater than or equal to 10\n"
      "13) Field: zz, Error: Must be greater than or equal to 10\n"
      "14) Field: cc, Error: Must be greater than or equal to 10\n";
  // Repeating the run can reveal an order that varies between runs, which a single comparison
  // might match by luck.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(reportFor(schema, document), expected);
}

}  // namespace
}  // namespace vmfv::validator
