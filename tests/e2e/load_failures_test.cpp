// Schemas that cannot be loaded, decoded or resolved, seen through the
// command line: each ends the run with one "Schema validation error: " line.
// Also the cases where loading stops early on purpose (a complete value
// followed by other text).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"

namespace vmfv::e2e {
namespace {

struct LoadCase {
  const char* name;
  std::vector<File> files;  // besides feed.json, which holds {}
  const char* schemaArg;
  const char* out;  // "{dir}" for the working directory
};

TEST(LoadFailures, ReportedAsSchemaValidationError) {
  const std::vector<LoadCase> cases = {
      {"missing file", {}, "missing.json",
       "Schema validation error: open {dir}/missing.json: no such file or directory\n"},
      {"missing file, relative path cleaned", {{"sub/", ""}}, "sub/../sub/./missing.json",
       "Schema validation error: open {dir}/sub/missing.json: no such file or directory\n"},
      {"directory", {{"schemas/", ""}}, "schemas", "Schema validation error: read {dir}/schemas: is a directory\n"},
      {"empty file", {{"s.json", ""}}, "s.json", "Schema validation error: EOF\n"},
      {"whitespace only", {{"s.json", " \r\n\t "}}, "s.json", "Schema validation error: EOF\n"},
      {"cut short in object", {{"s.json", "{\"type\": \"obj"}}, "s.json", "Schema validation error: unexpected EOF\n"},
      {"cut short in array", {{"s.json", "{\"enum\": [1, 2"}}, "s.json", "Schema validation error: unexpected EOF\n"},
      {"cut short in literal", {{"s.json", "{\"a\": tr"}}, "s.json", "Schema validation error: unexpected EOF\n"},
      {"cut short in number", {{"s.json", "1."}}, "s.json", "Schema validation error: unexpected EOF\n"},
      {"comma before close", {{"s.json", "{\"type\": \"object\",}"}}, "s.json",
       "Schema validation error: invalid character '}' looking for beginning of object key string\n"},
      {"missing colon", {{"s.json", "{\"a\" 1}"}}, "s.json",
       "Schema validation error: invalid character '1' after object key\n"},
      {"missing comma", {{"s.json", "{\"enum\": [1 2]}"}}, "s.json",
       "Schema validation error: invalid character '2' after array element\n"},
      {"byte-order mark", {{"s.json", "\xEF\xBB\xBF{}"}}, "s.json",
       "Schema validation error: invalid character '\xC3\xAF' looking for beginning of value\n"},
      {"control byte in string", {{"s.json", "{\"title\": \"a\x01\"}"}}, "s.json",
       "Schema validation error: invalid character '\\x01' in string literal\n"},
      {"scalar glued to junk", {{"s.json", "truex"}}, "s.json",
       "Schema validation error: invalid character 'x' after top-level value\n"},
      {"$ref to a missing file next to the schema", {{"sub/s.json", "{\"$ref\": \"other.json\"}"}}, "sub/s.json",
       "Schema validation error: open {dir}/sub/other.json: no such file or directory\n"},
      {"$ref with a port that is not a number", {{"s.json", "{\"$ref\": \"http://example.com:x/a.json\"}"}},
       "s.json", "Schema validation error: parse \"http://example.com:x/a.json\": invalid port \":x\" after host\n"},
      {"$ref with an unclosed bracketed host", {{"s.json", "{\"$ref\": \"http://[::1/a.json\"}"}}, "s.json",
       "Schema validation error: parse \"http://[::1/a.json\": missing ']' in host\n"},
      {"$ref that begins with a colon", {{"s.json", "{\"$ref\": \":a.json\"}"}}, "s.json",
       "Schema validation error: parse \":a.json\": missing protocol scheme\n"},
      {"$ref with a bad escape", {{"s.json", "{\"$ref\": \"a%zz.json\"}"}}, "s.json",
       "Schema validation error: parse \"a%zz.json\": invalid URL escape \"%zz\"\n"},
      {"$ref with a quote in the bad text", {{"s.json", "{\"$ref\": \"http://h:\\\"/\"}"}}, "s.json",
       "Schema validation error: parse \"http://h:\\\"/\": invalid port \":\\\"\" after host\n"},
      {"$ref that is not canonical", {{"s.json", "{\"$ref\": \"urn:example:thing\"}"}}, "s.json",
       "Schema validation error: Reference urn:example:thing must be canonical\n"},
      {"$ref to a file URL without a full path", {{"s.json", "{\"$ref\": \"file:other.json\"}"}}, "s.json",
       "Schema validation error: Reference file:other.json must be canonical\n"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<File> files = c.files;
    files.push_back({"feed.json", "{}"});
    box.write(files);
    RunResult r = box.run({"-feed", "feed.json", "-schema", c.schemaArg});
    EXPECT_EQ(r.out, box.expand(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A syntax fault in a schema document is placed in the lines, json and
// github styles: the schema file under its path as typed, a file that a
// "$ref" leads to under its path, at the faulty byte (the end of a text that
// ends too early). The text style keeps its one line. A failure that is no
// fault of a text has no place.
TEST(LoadFailures, SyntaxFaultsOfSchemasArePlaced) {
  const struct {
    const char* name;
    std::vector<File> files;
    const char* schemaArg;
    const char* message;
    const char* document;  // "{dir}" for the working directory
    const char* place;     // LINE:COLUMN
  } cases[] = {
      {"comma before close", {{"s.json", "{\n  \"type\": \"object\",\n}\n"}}, "./s.json",
       "invalid character '}' looking for beginning of object key string", "./s.json", "3:1"},
      {"empty file", {{"s.json", ""}}, "s.json", "EOF", "s.json", "1:1"},
      {"cut short after a line feed", {{"s.json", "{\"a\": [1,\n"}}, "s.json", "unexpected EOF", "s.json", "2:1"},
      {"scalar glued to junk", {{"s.json", "truex"}}, "s.json",
       "invalid character 'x' after top-level value", "s.json", "1:5"},
      {"in a referenced file", {{"s.json", "{\"items\": {\"$ref\": \"sub/d.json#/x\"}}"},
                                {"sub/d.json", "{\"x\": {\n\t\"type\": [\"a\" \"b\"]}}"}},
       "s.json", "invalid character '\"' after array element", "{dir}/sub/d.json", "2:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<File> files = c.files;
    files.push_back({"feed.json", "{}"});
    box.write(files);
    auto run = [&](const char* style) {
      RunResult r = box.run({"-feed", "feed.json", "-schema", c.schemaArg, "-report", style});
      EXPECT_EQ(r.err, "");
      return r.out;
    };
    const std::string message = std::string("Schema validation error: ") + c.message;
    const std::string document = box.expand(c.document);
    const std::string place = c.place;
    const std::string line = place.substr(0, place.find(':'));
    const std::string column = place.substr(place.find(':') + 1);
    EXPECT_EQ(run("text"), message + "\n");
    EXPECT_EQ(run("lines"), document + ":" + place + ": " + message + "\n");
    // A property escapes ':' too, which a drive letter holds.
    std::string property;
    for (char ch : document) {
      if (ch == '%') property += "%25";
      else if (ch == ':') property += "%3A";
      else if (ch == ',') property += "%2C";
      else property += ch;
    }
    EXPECT_EQ(run("github"), "::error file=" + property + ",line=" + line + ",col=" + column + "::" + message + "\n");
    EXPECT_EQ(run("json"), "{\n  \"feed\": \"feed.json\",\n  \"failure\": {\"stage\": \"validation\", \"message\": " +
                               jsonString(message) + ", \"document\": " + jsonString(document) + ", \"line\": " +
                               line + ", \"column\": " + column + "}\n}\n");
  }
  Sandbox box;
  box.write({{"feed.json", "{}"}});
  EXPECT_EQ(box.run({"-feed", "feed.json", "-schema", "missing.json", "-report", "lines"}).out,
            box.expand("feed.json: Schema validation error: open {dir}/missing.json: no such file or directory\n"));
}

// A schema is read whole before it is decoded, so it must be a regular file
// within the ceiling of an HTTP body: a device may never end and a named
// pipe may never get a writer. Both are refused before anything is read, as
// is a larger file (a sparse one, which costs no disk). The runs have a
// time limit: one that waits for ever fails the test.
TEST(LoadFailures, SourcesThatAreNotRegularFilesOrTooLarge) {
  const struct {
    const char* name;
    const char* schemaText;  // s.json, beside the schema given
    const char* schemaArg;
    const char* out;
    bool posix;  // a device or a named pipe: POSIX only
  } cases[] = {
      {"a file larger than a response body", nullptr, "big.json",
       "Schema validation error: read {dir}/big.json: larger than 1073741824 bytes\n", false},
      {"a reference to a file larger than a response body", R"({"items": {"$ref": "big.json"}})", "s.json",
       "Schema validation error: read {dir}/big.json: larger than 1073741824 bytes\n", false},
      {"a device that never ends", nullptr, "/dev/zero",
       "Schema validation error: read /dev/zero: not a regular file\n", true},
      {"a named pipe without a writer", nullptr, "pipe.json",
       "Schema validation error: read {dir}/pipe.json: not a regular file\n", true},
      {"a reference to a named pipe", R"({"$ref": "pipe.json"})", "s.json",
       "Schema validation error: read {dir}/pipe.json: not a regular file\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posix && kNativePathStyle != PathStyle::kPosix) continue;  // Windows has neither
    Sandbox box;
    box.write({{"feed.json", "{}"}, {"big.json", ""}});
    if (c.schemaText != nullptr) box.write({{"s.json", c.schemaText}});
    const std::string big = box.dir() + "/big.json";
    std::filesystem::resize_file(std::filesystem::path(std::u8string(big.begin(), big.end())),
                                 (uintmax_t{1} << 30) + 1);
    if (c.posix) {
      ASSERT_EQ(testrun::makeFifo(box.dir() + "/pipe.json"), "");
    }
    RunOptions options;
    options.timeLimitSeconds = 30;
    RunResult r = box.run({"-feed", "feed.json", "-schema", c.schemaArg}, options);
    EXPECT_EQ(r.out, box.expand(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Reading stops after the first complete value, so what follows it is never
// seen; the feed {"a": 1} shows which schema was compiled.
TEST(LoadFailures, TextAfterTheFirstValueIsNotRead) {
  const struct {
    const char* schema;
    const char* out;
  } cases[] = {
      {"{\"type\": \"array\"} trailing junk {",
       "The document is not valid. Found 1 errors:\n1) Field: (root), Error: Invalid type. Expected: array, given: "
       "object\n"},
      {"{\"required\": [\"b\"]}}}", "The document is not valid. Found 1 errors:\n1) Field: (root), Error: b is required\n"},
      {"[1]{\"required\": [\"b\"]}", "Schema validation error: schema is invalid\n"},
      {"true \x01 junk", "The document is valid\n"},
      {"false\nfalse", "The document is not valid. Found 1 errors:\n1) Field: (root), Error: False always fails validation\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    EXPECT_EQ(validate(c.schema, "{\"a\": 1}"), c.out);
  }
}

// The nesting limit holds for schemas too: 10000 open levels load (and the
// deepest one still validates), level 10001 is refused without a crash.
TEST(LoadFailures, NestingLimit) {
  auto nested = [](int levels, const std::string& inner) {
    std::string text;
    for (int i = 1; i < levels; ++i) text += "{\"items\":";
    text += inner;
    text += std::string(levels - 1, '}');
    return text;
  };
  std::string feed = std::string(9999, '[') + "1" + std::string(9999, ']');
  std::string field;
  for (int i = 0; i < 9999; ++i) field += i == 0 ? "0" : ".0";
  EXPECT_EQ(validate(nested(10000, "{\"type\": \"string\"}"), feed),
            "The document is not valid. Found 1 errors:\n1) Field: " + field +
                ", Error: Invalid type. Expected: string, given: integer\n");
  EXPECT_EQ(validate(nested(10001, "{}"), "[]"), "Schema validation error: invalid character '{' exceeded max depth\n");
}

// A schema that cannot be loaded is only reported once the feed has passed
// its own checks: a feed with a syntax error wins, and the formatted copy is
// still written before the schema fails.
TEST(LoadFailures, ComeAfterTheFeedChecks) {
  Sandbox box;
  box.write({{"bad.json", "[1,]"}, {"good.json", "[1]"}});
  RunResult bad = box.run({"-feed", "bad.json", "-schema", "missing.json"});
  EXPECT_EQ(bad.out, box.expand("JSON syntax error in '{dir}/bad.json' at line 1, character 5: invalid character "
                                "']' looking for beginning of value\nContext: [1,]\n"));
  RunResult good = box.run({"-feed", "good.json", "-schema", "missing.json", "-output", "out/copy.json"});
  EXPECT_EQ(good.out, box.expand("Schema validation error: open {dir}/missing.json: no such file or directory\n"));
  EXPECT_EQ(testrun::readWhole(box.dir() + "/out/copy.json"), "[\n  1\n]");
}

}  // namespace
}  // namespace vmfv::e2e
