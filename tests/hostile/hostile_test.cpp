// Hostile inputs against the built tool, run as a child process: whatever the
// feed or the schema holds (deep nesting, cycles, odd bytes, huge numbers,
// patterns that trouble regular-expression engines, inputs that make naive
// validators exponential), the run must end by itself with status 0, print
// its answer on standard output and leave standard error empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/path_rules.h"
#include "testrun/files.h"
#include "testrun/paths.h"
#include "testrun/process.h"

namespace {

using vmfv::testrun::expandDir;
using vmfv::testrun::RunResult;
using vmfv::testrun::TempDir;
using vmfv::testrun::writeWhole;

// Runs the tool in `dir` with `args` (within the helper's time limit: a run
// that has not ended by then hangs); its output is captured in files beside
// `dir`.
RunResult run(const TempDir& root, const std::string& dir, const std::vector<std::string>& args) {
  return vmfv::testrun::runBinary(vmfv::testrun::toolBinary(), args, dir, root.path());
}

std::string repeat(std::string_view piece, size_t n) {
  std::string text;
  text.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) text.append(piece);
  return text;
}

std::string nested(std::string_view open, std::string_view leaf, std::string_view close, size_t n) {
  return repeat(open, n) + std::string(leaf) + repeat(close, n);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct File {
  std::string name;
  std::string content;
};

struct Case {
  std::string name;
  std::vector<File> files;
  std::vector<std::string> args;  // "{dir}" stands for the run directory
  std::string firstLine;          // expected first line of standard output ("{dir}" expanded)
  bool prefixOnly = false;        // firstLine is only the start of that line
  std::string alsoContains;       // a further piece of standard output, when not empty
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("vmfv-hostile");
    ASSERT_FALSE(root.path().empty());
    const std::string dir = vmfv::testrun::nativePath(root.path() + "/run");
    ASSERT_TRUE(vmfv::testrun::makeDirectories(dir));
    for (const File& f : c.files) {
      if (f.name.ends_with("/")) {
        ASSERT_TRUE(vmfv::testrun::makeDirectories(dir + "/" + f.name));
      } else {
        ASSERT_TRUE(writeWhole(dir + "/" + f.name, f.content));
      }
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expandDir(a, dir));

    const RunResult r = run(root, dir, args);
    ASSERT_FALSE(r.killed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, 300), "");
    const std::string expected = expandDir(c.firstLine, dir);
    const std::string line = firstLine(r.out);
    if (c.prefixOnly) {
      EXPECT_EQ(line.substr(0, expected.size()), expected);
    } else {
      EXPECT_EQ(line, expected);
    }
    if (!c.alsoContains.empty()) {
      EXPECT_NE(r.out.find(expandDir(c.alsoContains, dir)), std::string::npos)
          << r.out.substr(0, 500);
    }
  }
}

std::vector<std::string> feedAndSchema() { return {"-feed", "feed.json", "-schema", "schema.json"}; }

constexpr const char* kValid = "The document is valid";
constexpr const char* kSyntax = "JSON syntax error in '{dir}/feed.json' at line 1, character ";

TEST(HostileFeeds, EndCleanlyWithTheirAnswer) {
  const std::string deepArrays = nested("[", "", "]", 10000);
  std::vector<Case> cases = {
      {"empty file", {{"feed.json", ""}, {"schema.json", "{}"}}, feedAndSchema(),
       "JSON syntax error in '{dir}/feed.json' at line 1, character 1: unexpected end of JSON input"},
      {"whitespace only", {{"feed.json", " \n\t \n"}, {"schema.json", "{}"}}, feedAndSchema(),
       "JSON syntax error in '{dir}/feed.json' at line 3, character 1: unexpected end of JSON input"},
      {"10000 nested arrays", {{"feed.json", deepArrays}, {"schema.json", "{}"}}, feedAndSchema(), kValid},
      {"10001 nested arrays", {{"feed.json", nested("[", "", "]", 10001)}, {"schema.json", "{}"}},
       feedAndSchema(), std::string(kSyntax) + "10002: invalid character '[' exceeded max depth"},
      {"10000 nested objects", {{"feed.json", nested("{\"a\":", "1", "}", 10000)}, {"schema.json", "{}"}},
       feedAndSchema(), kValid},
      {"a megabyte of open brackets", {{"feed.json", repeat("[", 1 << 20)}, {"schema.json", "{}"}},
       feedAndSchema(), std::string(kSyntax) + "10002: invalid character '[' exceeded max depth"},
      {"NUL inside a string", {{"feed.json", std::string("[\"a\0b\"]", 7)}, {"schema.json", "{}"}},
       feedAndSchema(), std::string(kSyntax) + "5: invalid character '\\x00' in string literal"},
      {"NUL between values", {{"feed.json", std::string("[1,\0 2]", 7)}, {"schema.json", "{}"}},
       feedAndSchema(), std::string(kSyntax) + "5: invalid character '\\x00' looking for beginning of value"},
      // Stray bytes read as U+FFFD, one character each.
      {"invalid UTF-8 in names and strings",
       {{"feed.json", "{\"\xff\xfe\": [\"\xc3\"], \"\xc0\x80\": []}"},
        {"schema.json",
         R"({"propertyNames": {"pattern": "^..$"}, "additionalProperties": {"items": {"pattern": "^.$"}}})"}},
       feedAndSchema(), kValid},
      {"byte order mark", {{"feed.json", "\xef\xbb\xbf{}"}, {"schema.json", "{}"}}, feedAndSchema(),
       kSyntax, true},
      {"directory as the feed", {{"feed.json/", ""}, {"schema.json", "{}"}}, feedAndSchema(),
       "Error reading JSON file '{dir}/feed.json': ", true},
      {"output over the feed itself",
       {{"feed.json", "[1,{\"a\":2}]"}, {"schema.json", R"({"items": {"type": "integer"}})"}},
       {"-feed", "feed.json", "-schema", "schema.json", "-output", "feed.json"},
       "The document is not valid. Found 1 errors:", false, "1) Field: 1, Error: Invalid type."},
  };
  if (vmfv::kNativePathStyle == vmfv::PathStyle::kPosix) {  // Windows has no device that is always full
    cases.push_back({"output to a full device",
                     {{"feed.json", "[1]"}, {"schema.json", R"({"items": {"type": "string"}})"}},
                     {"-feed", "feed.json", "-schema", "schema.json", "-output", "/dev/full"},
                     "Error writing formatted JSON to '/dev/full': ", true, "1) Field: 0, Error: Invalid type."});
  }
  runCases(cases);
}

TEST(HostileSchemas, DeepNestingCompilesAndValidates) {
  // 9999 keyword levels plus the root object make 10000 open objects.
  const std::string deepArray = nested("[", "", "]", 10000);
  const std::vector<Case> cases = {
      {"items", {{"schema.json", nested(R"({"items":)", R"({"type":"string"})", "}", 9999)},
                 {"feed.json", deepArray}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
      {"properties", {{"schema.json", nested(R"({"properties":{"a":)", R"({"type":"string"})", "}}", 4999)},
                      {"feed.json", nested("{\"a\":", "1", "}", 4999)}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
      {"allOf", {{"schema.json", nested(R"({"allOf":[)", R"({"type":"string"})", "]}", 4999)},
                 {"feed.json", "[]"}},
       feedAndSchema(), "The document is not valid. Found 5000 errors:"},
      {"anyOf", {{"schema.json", nested(R"({"anyOf":[)", R"({"type":"string"})", "]}", 4999)},
                 {"feed.json", "[]"}},
       feedAndSchema(), "The document is not valid. Found 5000 errors:"},
      {"not", {{"schema.json", nested(R"({"not":)", "{}", "}", 9999)}, {"feed.json", deepArray}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
      {"a 10000-deep array against items referring to the root",
       {{"schema.json", R"({"items": {"$ref": "#"}})"}, {"feed.json", deepArray}}, feedAndSchema(), kValid},
      // Keys of array elements are made only where two elements can repeat.
      {"uniqueItems at every level of a 10000-deep array",
       {{"schema.json", R"({"items": {"$ref": "#"}, "uniqueItems": true})"}, {"feed.json", deepArray}},
       feedAndSchema(), kValid},
      {"a 10000-deep object against additionalProperties referring to the root",
       {{"schema.json", R"({"additionalProperties": {"$ref": "#"}, "minProperties": 1})"},
        {"feed.json", nested("{\"a\":", "{}", "}", 9999)}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
  };
  runCases(cases);
}

TEST(HostileSchemas, ReferenceCyclesStopWithAFailure) {
  const std::string cycle = "Schema validation error: schema cycle: ";
  const std::vector<Case> cases = {
      {"root refers to itself", {{"schema.json", R"({"$ref": "#"})"}, {"feed.json", "[1]"}}, feedAndSchema(),
       cycle, true},
      {"two files refer to each other",
       {{"schema.json", R"({"$ref": "b.json"})"}, {"b.json", R"({"$ref": "schema.json"})"}, {"feed.json", "{}"}},
       feedAndSchema(), cycle, true},
      {"refers to its own id",
       {{"schema.json", R"({"$id": "http://example.com/x.json", "$ref": "http://example.com/x.json"})"},
        {"feed.json", "1"}},
       feedAndSchema(), cycle, true},
      {"cycle through definitions",
       {{"schema.json", R"({"definitions": {"a": {"$ref": "#/definitions/b"}, "b": {"allOf": [{"$ref": "#/definitions/a"}]}},
                          "items": {"$ref": "#/definitions/a"}})"},
        {"feed.json", "[1]"}},
       feedAndSchema(), cycle, true},
      // Met at the bottom of a deep document: every object on the way up is
      // read again in the order of its checks, each once.
      {"cycle below 10000 nested objects",
       {{"schema.json", R"({"properties": {"a": {"$ref": "#"}}, "if": {"type": "integer"},
                          "then": {"$ref": "#/definitions/loop"},
                          "definitions": {"loop": {"$ref": "#/definitions/loop"}}})"},
        {"feed.json", nested("{\"a\":", "1", "}", 9999)}},
       feedAndSchema(), cycle, true},
  };
  runCases(cases);
}

TEST(HostileSchemas, ExtremeNumbersAreComparedExactly) {
  const std::string feed = "[1, 1.5, 1e300, -1e-300, 123456789012345678901234567890, 0]";
  const std::vector<Case> cases = {
      {"minimum beyond the double range", {{"schema.json", R"({"items": {"minimum": 1e400}})"}, {"feed.json", feed}},
       feedAndSchema(), "The document is not valid. Found 6 errors:"},
      {"bounds with huge exponents",
       {{"schema.json", R"({"items": {"minimum": -1e999999999, "maximum": 1e999999999}})"}, {"feed.json", feed}},
       feedAndSchema(), kValid},
      {"tiny exclusive bounds",
       {{"schema.json", R"({"items": {"exclusiveMinimum": -1e-999999999, "exclusiveMaximum": 1e-999999999}})"},
        {"feed.json", "[0, 1e-999999998, -1e-1000000000]"}},
       feedAndSchema(), "The document is not valid. Found 1 errors:", false,
       "1) Field: 1, Error: Must be less than 1e-999999999"},
      {"multipleOf with a tiny divisor",
       {{"schema.json", R"({"items": {"multipleOf": 1e-999999999}})"}, {"feed.json", feed}}, feedAndSchema(),
       kValid},
      // 1.5 and the 30-digit number (digit sum 135) are multiples of 3e-999999999; 0 is a multiple of anything.
      {"multipleOf 3e-999999999",
       {{"schema.json", R"({"items": {"multipleOf": 3e-999999999}})"}, {"feed.json", feed}}, feedAndSchema(),
       "The document is not valid. Found 3 errors:"},
      {"multipleOf with a huge divisor",
       {{"schema.json", R"({"items": {"multipleOf": 1e999999999}})"}, {"feed.json", feed}}, feedAndSchema(),
       "The document is not valid. Found 5 errors:"},
  };
  runCases(cases);
}

TEST(HostileSchemas, PatternsNeitherHangNorLog) {
  const std::string invalid = "Schema validation error: pattern must be a valid regex";
  const std::vector<Case> cases = {
      {"exponential for a backtracking engine",
       {{"schema.json", R"({"pattern": "(a+)+$"})"}, {"feed.json", "\"" + repeat("a", 50000) + "!\""}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
      // Beyond RE2's walk budget: refused, where RE2 would log to stderr.
      {"a megabyte of repeats",
       {{"schema.json", "{\"pattern\": \"" + repeat("x*", 600000) + "\"}"}, {"feed.json", "\"x\""}},
       feedAndSchema(), invalid},
      {"ten megabytes of letters",
       {{"schema.json", "{\"pattern\": \"" + repeat("a", 10'000'000) + "\"}"}, {"feed.json", "\"a\""}},
       feedAndSchema(), invalid},
      {"a megabyte of nested groups",
       {{"schema.json", "{\"pattern\": \"" + nested("(", "", ")", 500000) + "\"}"}, {"feed.json", "\"x\""}},
       feedAndSchema(), invalid},
      {"just under the size limit",
       {{"schema.json", "{\"pattern\": \"^" + repeat("x*", 240000) + "$\"}"}, {"feed.json", "\"xxy\""}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
      {"deeply nested groups under the size limit",
       {{"schema.json", "{\"pattern\": \"" + nested("(", "a", ")", 100000) + "\"}"}, {"feed.json", "\"b\""}},
       feedAndSchema(), "The document is not valid. Found 1 errors:"},
      {"a huge regex checked by the regex format",
       {{"schema.json", R"({"format": "regex"})"}, {"feed.json", "\"" + repeat("x*", 600000) + "\""}},
       feedAndSchema(), "The document is not valid. Found 1 errors:", false, "Does not match format 'regex'"},
  };
  runCases(cases);
}

TEST(HostileSchemas, LargeCollections) {
  std::string enumValues;
  std::string distinct;
  for (int i = 0; i < 100000; ++i) {
    if (i != 0) enumValues += ',';
    enumValues += std::to_string(i);
  }
  distinct = enumValues;
  const std::vector<Case> cases = {
      {"enum of 100000 entries",
       {{"schema.json", "{\"items\": {\"enum\": [" + enumValues + "]}}"}, {"feed.json", "[99999, 5, 100000]"}},
       feedAndSchema(), "The document is not valid. Found 1 errors:", false, "1) Field: 2, Error:"},
      {"uniqueItems over 100000 distinct",
       {{"schema.json", R"({"uniqueItems": true})"}, {"feed.json", "[" + distinct + "]"}}, feedAndSchema(), kValid},
      {"uniqueItems over 20000 equal",
       {{"schema.json", R"({"uniqueItems": true})"}, {"feed.json", "[1" + repeat(",1", 19999) + "]"}},
       feedAndSchema(), "The document is not valid. Found 19999 errors:"},
  };
  runCases(cases);
}

// Alternatives that recurse into the same value through several references:
// a walk that retries every alternative at every level is exponential here.
// Definitions d0 .. d<n>, where d<i> holds `keyword` over two references to
// d<i+1> and the last one wants a string of at least 5 characters.
std::string chainOfDefinitions(const std::string& keyword, int n) {
  std::string defs;
  for (int i = 0; i < n; ++i) {
    const std::string next = "{\"$ref\": \"#/definitions/d" + std::to_string(i + 1) + "\"}";
    defs += "\"d" + std::to_string(i) + "\": {\"" + keyword + "\": [" + next + ", " + next + "]}, ";
  }
  defs += "\"d" + std::to_string(n) + "\": {\"type\": \"string\", \"minLength\": 5}";
  return "{\"definitions\": {" + defs + "}, \"$ref\": \"#/definitions/d0\"}";
}

// Definitions d0 .. d<n-1>, where d<i> is an anyOf of two branches that step
// into the value (`step` wraps the reference to d<i+1>: "items" or a
// property) and the last one wants a string: each level's two branches meet
// the same child, 2^n paths without remembering.
std::string steppingChain(const std::string& stepOpen, const std::string& stepClose,
                          const std::string& secondExtra, int n) {
  std::string defs;
  for (int i = 0; i + 1 < n; ++i) {
    const std::string next = stepOpen + "{\"$ref\": \"#/definitions/d" + std::to_string(i + 1) + "\"}" + stepClose;
    defs += "\"d" + std::to_string(i) + "\": {\"anyOf\": [{" + next + "}, {" + next + ", " + secondExtra + "}]}, ";
  }
  defs += "\"d" + std::to_string(n - 1) + "\": {\"type\": \"string\"}";
  return "{\"definitions\": {" + defs + "}, \"$ref\": \"#/definitions/d0\"}";
}

TEST(HostileSchemas, RecursiveAlternativesStayPolynomial) {
  const std::string deep = nested("[", "\"x\"", "]", 40);
  const std::string deepObject = nested("{\"a\":", "\"x\"", "}", 40);
  const std::vector<Case> cases = {
      {"anyOf", {{"schema.json", R"({"type": "array", "anyOf": [{"items": {"$ref": "#"}}, {"items": {"$ref": "#"}, "minItems": 0}]})"},
                 {"feed.json", deep}},
       feedAndSchema(), "The document is not valid. Found 41 errors:", false,
       "41) Field: 0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0, Error: Invalid type."},
      {"oneOf", {{"schema.json", R"({"type": "array", "oneOf": [{"items": {"$ref": "#"}}, {"items": {"$ref": "#"}, "minItems": 0}]})"},
                 {"feed.json", deep}},
       feedAndSchema(), "The document is not valid. Found 41 errors:"},
      {"anyOf through definitions",
       {{"schema.json", R"({"definitions": {"n": {"type": "object", "anyOf": [{"additionalProperties": {"$ref": "#/definitions/n"}}, {"additionalProperties": {"$ref": "#/definitions/n"}, "maxProperties": 5}]}},
                          "$ref": "#/definitions/n"})"},
        {"feed.json", deepObject}},
       feedAndSchema(), "The document is not valid. Found 41 errors:"},
      {"contains", {{"schema.json", R"({"type": "array", "contains": {"$ref": "#"}})"},
                    {"feed.json", nested("[", "\"x\", \"y\"", ", 1]", 40)}},
       feedAndSchema(), "The document is not valid. Found 41 errors:"},
      {"allOf of two references, passing",
       {{"schema.json", R"({"allOf": [{"items": {"$ref": "#"}}, {"items": {"$ref": "#"}, "maxItems": 1}]})"},
        {"feed.json", nested("[", "", "]", 2000)}},
       feedAndSchema(), kValid},
      {"anyOf passing at the leaf", {{"schema.json", R"({"anyOf": [{"type": "string"}, {"items": {"$ref": "#"}}, {"items": {"$ref": "#"}, "minItems": 0}]})"},
                                     {"feed.json", nested("[", "\"x\"", "]", 2000)}},
       feedAndSchema(), kValid},
      // No recursion at all: each of 40 definitions refers to the next one
      // twice, so one value meets the last definition along 2^40 paths.
      {"chain of definitions, anyOf failing", {{"schema.json", chainOfDefinitions("anyOf", 40)}, {"feed.json", "\"x\""}},
       feedAndSchema(), "The document is not valid. Found 41 errors:"},
      {"chain of definitions, allOf passing", {{"schema.json", chainOfDefinitions("allOf", 40)}, {"feed.json", "\"long enough\""}},
       feedAndSchema(), kValid},
      {"chain of definitions, object value", {{"schema.json", chainOfDefinitions("oneOf", 40)}, {"feed.json", "{\"a\": 1}"}},
       feedAndSchema(), "The document is not valid. Found 41 errors:"},
      // Alternatives of each level step into the same child: through items
      // and through a property, 60 levels deep.
      {"anyOf stepping into the same element",
       {{"schema.json", steppingChain("\"items\": ", "", "\"minItems\": 2", 60)},
        {"feed.json", nested("[", "1", "]", 59)}},
       feedAndSchema(), "The document is not valid. Found 60 errors:"},
      {"anyOf stepping into the same member",
       {{"schema.json", steppingChain("\"properties\": {\"a\": ", "}", "\"required\": [\"b\"]", 60)},
        {"feed.json", nested("{\"a\": ", "1", "}", 59)}},
       feedAndSchema(), "The document is not valid. Found 60 errors:"},
  };
  runCases(cases);
}

// Objects of hundreds of thousands of members, each checked by patterns and
// additionalProperties, names repeated among them: every member costs the
// same whatever came before it.
TEST(HostileFeeds, WideObjectsTakeTimeLinearInTheirMembers) {
  std::string wide = "{";
  std::string repeated = "{";
  for (int i = 0; i < 500000; ++i) {
    const std::string comma = i == 0 ? "" : ",";
    wide += comma + "\"m" + std::to_string(i) + "\":" + std::to_string(i % 20);
    // Each name twice, the later value the one that holds.
    repeated += comma + "\"m" + std::to_string(i / 2) + "\":" + (i % 2 == 0 ? "\"x\"" : "1");
  }
  wide += "}";
  repeated += "}";
  const std::string schema =
      R"({"properties": {"m1": {"type": "integer"}}, "patternProperties": {"^m[0-9]*5$": {"minimum": 0}},
          "additionalProperties": {"maximum": 10}})";
  runCases({
      {"500000 members", {{"schema.json", schema}, {"feed.json", wide}}, feedAndSchema(),
       "The document is not valid. Found 200000 errors:"},
      {"250000 names, each twice", {{"schema.json", schema}, {"feed.json", repeated}}, feedAndSchema(), kValid},
      {"500000 members not allowed, the first ten listed",
       {{"schema.json", R"({"additionalProperties": false, "required": ["m1"]})"}, {"feed.json", wide}},
       {"-feed", "feed.json", "-schema", "schema.json", "-max-errors", "10"},
       "The document is not valid. Found more than 10 errors; only the first 10 are listed:", false,
       "\n10) Field: (root), Error: Additional property m9 is not allowed\n"},
  });
}

// A member name of 20 MB, not allowed: every style prints the violation with
// its texts cut and saying so, in a report far smaller than the name.
TEST(HostileFeeds, HugeMemberNameIsCutInEveryStyle) {
  TempDir root("vmfv-hostile");
  ASSERT_FALSE(root.path().empty());
  const std::string dir = vmfv::testrun::nativePath(root.path() + "/run");
  ASSERT_TRUE(vmfv::testrun::makeDirectories(dir));
  const size_t size = 20'000'000;
  ASSERT_TRUE(writeWhole(dir + "/schema.json", R"({"additionalProperties": false})"));
  ASSERT_TRUE(writeWhole(dir + "/feed.json", "{\"" + std::string(size, 'n') + "\": 1}"));
  const std::string note = "... (cut from " + std::to_string(size) + " bytes)";
  for (const char* style : {"text", "lines", "summary", "json"}) {
    SCOPED_TRACE(style);
    const RunResult r = run(root, dir, {"-feed", "feed.json", "-schema", "schema.json", "-report", style});
    ASSERT_FALSE(r.killed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(note), std::string::npos) << r.out.substr(0, 200);
    EXPECT_LT(r.out.size(), size_t{32} << 20);
  }
}

// A schema that wraps the recursion in layer after layer of alternatives,
// over a document of the deepest nesting allowed: the walk holds document
// depth times schema depth at once. It goes as deep as it can hold and then
// ends with one line of its own, never by overflowing its stack.
TEST(HostileSchemas, RecursionWrappedInAlternatives) {
  auto wrapped = [](int layers) {
    std::string s = R"({"$ref": "#"})";
    for (int i = 0; i < layers; ++i) s = R"({"anyOf": [)" + s + "]}";
    return R"({"items": )" + s + "}";
  };
  const std::string deepArrays = nested("[", "", "]", 10000);
  const std::string tooDeep = "Schema validation error: too deep: ";
  runCases({
      {"5 layers over 10000 levels", {{"schema.json", wrapped(5)}, {"feed.json", deepArrays}}, feedAndSchema(),
       kValid},
      {"60 layers over 10000 levels", {{"schema.json", wrapped(60)}, {"feed.json", deepArrays}}, feedAndSchema(),
       tooDeep, true},
      {"1000 layers over 10000 levels", {{"schema.json", wrapped(1000)}, {"feed.json", deepArrays}},
       feedAndSchema(), tooDeep, true},
  });
}

// One value failing along 2^40 paths: the listing stops at the ceiling of a
// million violations and says so, instead of growing until memory runs out.
TEST(HostileSchemas, ExplodingReportStopsAtTheCeiling) {
  TempDir root("vmfv-hostile");
  ASSERT_FALSE(root.path().empty());
  const std::string dir = vmfv::testrun::nativePath(root.path() + "/run");
  ASSERT_TRUE(vmfv::testrun::makeDirectories(dir));
  ASSERT_TRUE(writeWhole(dir + "/schema.json", chainOfDefinitions("allOf", 40)));
  ASSERT_TRUE(writeWhole(dir + "/feed.json", "1"));
  const RunResult r = run(root, dir, feedAndSchema());
  ASSERT_FALSE(r.killed);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(firstLine(r.out),
            "The document is not valid. Found more than 1000000 errors; only the first 1000000 are listed:");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1000001);
  const size_t lastLine = r.out.rfind('\n', r.out.size() - 2) + 1;
  EXPECT_EQ(r.out.substr(lastLine), "1000000) Field: (root), Error: Must validate all the schemas (allOf)\n");
}

// Feeds of gigabytes that are mostly nothing are read through a window of
// their pages: the split of the check into halves searches a bounded
// stretch for a line feed (a sparse file of zeros, which costs no disk, has
// none), and long stretches give their pages back to the syntax check,
// the formatted copy and the walk: a run of whitespace, one long string, or
// a long array of small values that the schema never looks into. Each run
// may take at most 48 MiB more than a run of a tiny feed (itself about
// 11 MiB in a release build, 43 MiB with the sanitizers).
TEST(HostileFeeds, MostlyNothingStaysWithinAWindowOfMemory) {
  constexpr uint64_t kMostAbove = uint64_t{48} << 20;
  TempDir root("vmfv-hostile");
  ASSERT_FALSE(root.path().empty());
  const std::string dir = vmfv::testrun::nativePath(root.path() + "/run");
  ASSERT_TRUE(vmfv::testrun::makeDirectories(dir));
  ASSERT_TRUE(writeWhole(dir + "/tiny.json", "[1]"));
  const RunResult tiny = run(root, dir, {"-feed", "tiny.json", "-schema", "missing.json", "-output", "copy.json"});
  ASSERT_EQ(firstLine(tiny.out),
            expandDir("Schema validation error: open {dir}/missing.json: no such file or directory", dir));
  const std::string zeros = dir + "/zeros.json";
  ASSERT_TRUE(writeWhole(zeros, ""));
  std::filesystem::resize_file(std::filesystem::path(std::u8string(zeros.begin(), zeros.end())), uint64_t{8} << 30);
  ASSERT_TRUE(writeWhole(dir + "/spaces.json", std::string(size_t{192} << 20, ' ') + "[1]"));
  constexpr size_t kStretch = size_t{128} << 20;
  ASSERT_TRUE(writeWhole(dir + "/schema.json", R"({"properties": {"b": {"type": "integer"}}})"));
  ASSERT_TRUE(writeWhole(dir + "/string.json", "{\"a\": \"" + std::string(kStretch, 'x') + "\", \"b\": 1}"));
  ASSERT_TRUE(writeWhole(dir + "/numbers.json", "{\"a\": [" + repeat("1,", kStretch / 2) + "1], \"b\": 1}"));
  ASSERT_TRUE(writeWhole(dir + "/empties.json", "{\"a\": [" + repeat("{},[],", kStretch / 6) + "{}], \"b\": 1}"));

  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string firstLine;
  } cases[] = {
      {"8 GiB of zeros", {"-feed", "zeros.json", "-schema", "missing.json"},
       "JSON syntax error in '{dir}/zeros.json' at line 1, character 2: invalid character '\\x00' looking for "
       "beginning of value"},
      {"192 MiB of spaces before the value, copied", {"-feed", "spaces.json", "-schema", "missing.json", "-output",
                                                       "copy.json"},
       "Schema validation error: open {dir}/missing.json: no such file or directory"},
      {"192 MiB of spaces before the value, walked", {"-feed", "spaces.json", "-schema", "schema.json"}, kValid},
      {"a string of 128 MiB, copied and stepped over",
       {"-feed", "string.json", "-schema", "schema.json", "-output", "copy.json"}, kValid},
      {"128 MiB of numbers, copied and stepped over",
       {"-feed", "numbers.json", "-schema", "schema.json", "-output", "copy.json"}, kValid},
      {"128 MiB of empty containers, copied and stepped over",
       {"-feed", "empties.json", "-schema", "schema.json", "-output", "copy.json"}, kValid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run(root, dir, c.args);
    ASSERT_FALSE(r.killed);
    EXPECT_EQ(firstLine(r.out), expandDir(c.firstLine, dir));
    EXPECT_EQ(r.err, "");
    // Under Wine the working set of a Windows program is mostly Wine's: the
    // bound is checked where the system tells the program's own memory.
    if (vmfv::kNativePathStyle != vmfv::PathStyle::kPosix) continue;
    EXPECT_LT(r.peakResidentBytes, tiny.peakResidentBytes + kMostAbove)
        << "a tiny feed took " << tiny.peakResidentBytes;
  }
}

// Running out of memory ends the run with one line of its own in the
// report's style, and the status of any failure: never an abort with the
// runtime's words on standard error. The child's address space is limited
// below what decoding a schema of tens of megabytes takes.
TEST(HostileSchemas, RunningOutOfMemoryIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  if (!vmfv::testrun::canLimitAddressSpace()) GTEST_SKIP() << "no limit on a child's address space here";
  TempDir root("vmfv-hostile");
  ASSERT_FALSE(root.path().empty());
  const std::string dir = vmfv::testrun::nativePath(root.path() + "/run");
  ASSERT_TRUE(vmfv::testrun::makeDirectories(dir));
  ASSERT_TRUE(writeWhole(dir + "/schema.json", "{\"default\": [0" + repeat(",0", size_t{48} << 20) + "]}"));
  ASSERT_TRUE(writeWhole(dir + "/feed.json", "[1]"));
  vmfv::testrun::RunOptions options;
  options.addressSpaceLimit = uint64_t{512} << 20;
  const struct {
    const char* style;
    std::string out;
  } cases[] = {
      {"text", "Error: out of memory\n"},
      {"json", "{\n  \"feed\": \"feed.json\",\n  \"failure\": {\"stage\": \"validation\", \"message\": \"Error: out "
               "of memory\", \"line\": null, \"column\": null}\n}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const RunResult r = vmfv::testrun::runBinary(
        vmfv::testrun::toolBinary(),
        {"-feed", "feed.json", "-schema", "schema.json", "-report", c.style, "-exit-status"}, dir, root.path(),
        options);
    ASSERT_FALSE(r.killed);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 3);
  }
}

}  // namespace
