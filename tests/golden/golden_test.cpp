// End-to-end runs of the built command line: each case prepares a fresh
// working directory, runs the binary there as a child process and compares
// its standard output, standard error, exit status and the files it leaves.
//
// The binary is the one the tests were built with (testrun/paths.h). This is
// the one place that holds
// the banner, the usage text and the option list whole.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/build_config.h"
#include "support/path_rules.h"
#include "testrun/files.h"
#include "testrun/paths.h"
#include "testrun/process.h"

namespace {

// ---------------------------------------------------------------------------
// Fixed texts of the command line.

std::string banner() {
  // The std::string around the first literal makes each + a string concatenation. The schema
  // address comes from the constant, so the expected banner follows it when it changes.
  return std::string(
             "Velmora Standard Feed Format Validator 1.0.0\n"
             "Copyright (c) Velmora. All rights reserved.\n"
             "Validates JSON feed files against the Velmora Standard VOD Feed Format (JSON Schema).\n"
             "Schema URL: ") +
         vmfv::kDefaultSchemaLocation + "\n";
}

// Expected on standard error, wherever a row's err says "{options}". Each entry is two lines, the
// second indented by four spaces and a tab, and the comparison is byte for byte.
const char kOptionList[] =
    "  -exit-status\n"
    "    \tExit with status 1 when the feed is not valid, 3 when it could not be checked\n"
    "  -feed string\n"
    "    \tPath to the JSON feed file to validate\n"
    "  -max-errors int\n"
    "    \tStop after this many violations (0 lists all)\n"
    "  -output string\n"
    "    \tPath to save formatted/unminified JSON output (optional)\n"
    "  -report string\n"
    "    \tReport style: text, lines, summary, json, github or junit (default \"text\")\n"
    "  -schema string\n"
    "    \tPath to local JSON schema file (optional, uses remote schema if not provided)\n"
    "  -version\n"
    "    \tShow version information\n";

// Expected on standard output, starting with the banner, so a row that says "{usage}" must not add
// "{banner}" as well. Nothing stands under "Flags:" because the list itself goes to the other
// stream, as kOptionList.
std::string usageOut() {
  return banner() +
         "\n"
         "Usage:\n"
         "  vmfeedvalidator [flags]\n"
         "\n"
         "Flags:\n"
         "\n"
         "Examples:\n"
         "  # Validate feed.json using remote schema\n"
         "  vmfeedvalidator -feed feed.json\n"
         "\n"
         "  # Validate using local schema and save formatted output\n"
         "  vmfeedvalidator -feed feed.json -schema local.schema.json -output formatted.json\n";
}

// ---------------------------------------------------------------------------
// Cases.

// A file to create before the run, or to find after it. A path ending in '/'
// is a directory. Paths are relative to the run's working directory.
struct Entry {
  // Each directory level needs an entry of its own, since the listing after the run reports
  // directories too: a new out/a/copy.json also takes "out/" and "out/a/".
  std::string path;
  // Must stay empty for a directory, because the listing maps directories to an empty text.
  std::string content;
  // Read only for entries in `after`; on a `before` entry it has no effect. Write it in octal, as
  // in 0755.
  int mode = 0;  // when set, the permission bits the entry must have afterwards
};

// Rows fill these fields by position and leave trailing ones at their defaults, so a new field
// belongs at the end. out and err have the same type: swapping them in a row still compiles and
// shows only as a failing case.
struct GoldenCase {
  // Becomes the last part of the gtest name, so it must be unique in the table and made of letters
  // and digits only.
  std::string name;
  std::vector<std::string> args;  // "{dir}" stands for the working directory
  // Created in the order given, so a directory comes before the files inside it.
  std::vector<Entry> before;
  // Compared whole, including the final newline.
  std::string out;  // "{dir}" as above; "{usage}" and "{banner}" for those texts
  // "{dir}" is not expanded here, unlike in out.
  std::string err;  // "{options}" for the option list
  // In the table, 2 goes with a rejected command line. Failures to read, parse or validate expect
  // 0, as no row passes -exit-status.
  int status = 0;
  // Entries the run must have created or changed. Apart from these, the
  // directory must hold exactly what was there before.
  std::vector<Entry> after;
  // Needs an empty `before`, because only an empty directory can be removed. The check of files
  // left behind is skipped for such a row.
  bool removeWorkingDirectory = false;
};

// gtest names a failing case by this rather than by its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// An empty schema object accepts every document, so rows that use it test paths, output and
// parsing without any violations.
const Entry kAnySchema{"schema.json", "{}"};
// Also expected after the error in OutputIsDirectory: a copy that cannot be written does not stop
// validation, whereas in OutputDirectoryPartIsFile a directory that cannot be created ends the
// run.
const char kValid[] = "The document is valid\n";
const char kFeed[] = "{\"a\":[1,{\"b\":null}],\"c\":\"\\u00e9\"}\n";
// kFeed indented by two spaces per level, ending in one newline. The escape must come through as
// it was written, not decoded.
const char kFeedCopy[] =
    "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": \"\\u00e9\"\n}\n";

std::vector<GoldenCase> goldenCases() {
  const Entry feed{"feed.json", kFeed};
  // '?' is no letter of a Windows file name.
  const std::string odd = vmfv::kNativePathStyle == vmfv::PathStyle::kPosix ? "a?b" : "a#b";
  return {
      // The command line.
      {"NoArguments", {}, {}, "{usage}", "{options}", 0},
      {"HelpRequest", {"--help"}, {feed}, "{usage}", "{options}", 0},
      {"HelpAfterVersion", {"-version", "-h"}, {}, "{usage}", "{options}", 0},
      {"VersionIgnoresMissingFeed", {"-version", "-feed", "missing.json", "-output", "out/copy.json"}, {}, "{banner}", "", 0},
      {"VersionTrue", {"--version=true"}, {}, "{banner}", "", 0},
      {"VersionThenFalseIsPositional", {"-version", "false"}, {}, "{banner}", "", 0},
      {"VersionFalseRunsOn", {"-version=false"}, {}, "{usage}", "{options}", 0},
      {"BadBooleanValue", {"-version=yes", "-feed", "feed.json"}, {feed}, "{usage}",
       "invalid boolean value \"yes\" for -version: parse error\n{options}", 2},
      {"FeedNeedsArgument", {"-feed"}, {}, "{usage}", "flag needs an argument: -feed\n{options}", 2},
      {"NamesAreCaseSensitive", {"-Feed", "feed.json"}, {feed}, "{usage}",
       "flag provided but not defined: -Feed\n{options}", 2},
      {"UndefinedBeforeHelp", {"--nope=1", "-help"}, {}, "{usage}",
       "flag provided but not defined: -nope\n{options}", 2},
      {"ThreeDashes", {"---feed", "feed.json"}, {feed}, "{usage}", "bad flag syntax: ---feed\n{options}", 2},
      {"FeedAfterPositional", {"feed.json", "-feed", "feed.json"}, {feed}, "{usage}", "{options}", 0},
      {"AttachedEmptyFeed", {"-feed=", "-output", "copy.json"}, {feed}, "{usage}", "{options}", 0},
      {"EmptyFeedArgument", {"-feed", ""}, {feed}, "{usage}", "{options}", 0},
      {"FeedTakesDashedValue", {"-feed", "-version"}, {},
       "Error reading JSON file '{dir}/-version': open {dir}/-version: no such file or directory\n", "", 0},

      // Paths and reading.
      {"WorkingDirectoryGone", {"-feed", "feed.json", "-schema", "schema.json"}, {}, 
       "Error resolving feed file path 'feed.json': no such file or directory\n", "", 0, {}, true},
      {"SchemaPathUnresolvable", {"-feed", "{dir}/feed.json", "-schema", "./schema.json"}, {},
       "Error resolving schema file path './schema.json': no such file or directory\n", "", 0, {}, true},
      {"MissingFeedWithOutput", {"-feed", "sub/../missing.json", "-output", "out/copy.json"}, {},
       "Error reading JSON file '{dir}/missing.json': open {dir}/missing.json: no such file or directory\n", "", 0},
      {"FeedIsDirectory", {"-feed", "feeds"}, {{"feeds/", ""}},
       "Error reading JSON file '{dir}/feeds': read {dir}/feeds: is a directory\n", "", 0},

      // Syntax check.
      {"SyntaxErrorWithOutput", {"-feed", "feed.json", "-output", "out/copy.json"},
       {{"feed.json", "{\n  \"a\": [1, 2,]\n}\n"}},
       "JSON syntax error in '{dir}/feed.json' at line 2, character 15: invalid character ']' looking for "
       "beginning of value\n"
       "Context: {\n  \"a\": [1, 2,]\n}\n\n                ^\n",
       "", 0},
      {"EmptyFeed", {"-feed", "feed.json"}, {{"feed.json", ""}},
       "JSON syntax error in '{dir}/feed.json' at line 1, character 1: unexpected end of JSON input\nContext: \n",
       "", 0},
      {"NumberOutOfRange", {"-feed", "feed.json", "-output", "copy.json"}, {{"feed.json", "[\n  1e999\n]"}},
       "JSON type error in '{dir}/feed.json' at line 3, character 1: expected float64 but got number 1e999\n"
       "Context: [\n  1e999\n]\n          ^\n",
       "", 0},

      // Formatted copy and validation.
      {"ValidWithoutOutput", {"-feed", "feed.json", "-schema", "schema.json"}, {feed, kAnySchema}, kValid, "", 0},
      {"TrailingArgumentsIgnored", {"-feed", "feed.json", "--schema=schema.json", "extra", "-nope"},
       {feed, kAnySchema}, kValid, "", 0},
      {"PathsWithSpecialCharacters", {"-feed", "my feed #1+%20\xC3\xA9.json", "-schema", odd + "/schema 2.json"},
       {{"my feed #1+%20\xC3\xA9.json", kFeed}, {odd + "/", ""}, {odd + "/schema 2.json", "{}"}}, kValid, "", 0},
      {"OutputInNewNestedDirectories", {"-feed", "feed.json", "-schema", "schema.json", "-output", "out/a/b/copy.json"},
       {feed, kAnySchema}, kValid, "", 0,
       {{"out/", "", 0755}, {"out/a/", "", 0755}, {"out/a/b/", "", 0755}, {"out/a/b/copy.json", kFeedCopy, 0644}}},
      {"OutputReplacesLongerFile", {"-feed", "feed.json", "-schema", "schema.json", "-output", "copy.json"},
       {feed, kAnySchema, {"copy.json", std::string(4096, 'x')}}, kValid, "", 0, {{"copy.json", kFeedCopy}}},
      {"OutputOverFeed", {"-feed", "feed.json", "-schema", "schema.json", "-output", "./feed.json"},
       {feed, kAnySchema}, kValid, "", 0, {{"feed.json", kFeedCopy}}},
      {"OutputIsDirectory", {"-feed", "feed.json", "-schema", "schema.json", "-output", "outdir"},
       {feed, kAnySchema, {"outdir/", ""}},
       std::string("Error writing formatted JSON to 'outdir': open outdir: is a directory\n") + kValid, "", 0},
      {"OutputDirectoryPartIsFile", {"-feed", "feed.json", "-schema", "schema.json", "-output", "blocker/copy.json"},
       {feed, kAnySchema, {"blocker", "x"}},
       "Error creating output directory: mkdir blocker: not a directory\n", "", 0},

      // The report.
      {"RequiredMemberMissing", {"-feed", "feed.json", "-schema", "schema.json"},
       {{"feed.json", "{}"}, {"schema.json", "{\"type\": \"object\", \"required\": [\"title\"]}"}},
       "The document is not valid. Found 1 errors:\n1) Field: (root), Error: title is required\n", "", 0},
      {"TypeViolationInArrayElement", {"-feed", "feed.json", "-schema", "schema.json"},
       {{"feed.json", "{\"items\": [{}, {}, {\"price\": \"9.99\"}]}"},
        {"schema.json",
         "{\"properties\": {\"items\": {\"items\": {\"properties\": {\"price\": {\"type\": \"number\"}}}}}}"}},
       "The document is not valid. Found 1 errors:\n"
       "1) Field: items.2.price, Error: Invalid type. Expected: number, given: string\n",
       "", 0},
      {"ViolationsAfterWriteFailure", {"-feed", "feed.json", "-schema", "schema.json", "-output", "outdir"},
       {{"feed.json", "[1, \"two\", 3]"}, {"schema.json", "{\"items\": {\"type\": \"integer\"}}"}, {"outdir/", ""}},
       "Error writing formatted JSON to 'outdir': open outdir: is a directory\n"
       "The document is not valid. Found 1 errors:\n"
       "1) Field: 1, Error: Invalid type. Expected: integer, given: string\n",
       "", 0},
      {"MissingSchemaFile", {"-feed", "feed.json", "-schema", "missing.schema.json"}, {feed},
       "Schema validation error: open {dir}/missing.schema.json: no such file or directory\n", "", 0},
      {"EmptySchemaFile", {"-feed", "feed.json", "-schema", "schema.json"}, {feed, {"schema.json", " \n"}},
       "Schema validation error: EOF\n", "", 0},
      {"SchemaWithSyntaxError", {"-feed", "feed.json", "-schema", "schema.json"},
       {feed, {"schema.json", "{\"type\": \"object\",}"}},
       "Schema validation error: invalid character '}' looking for beginning of object key string\n", "", 0},
  };
}

// ---------------------------------------------------------------------------
// Running the binary.

using vmfv::testrun::expandDir;
using vmfv::testrun::listTree;
using vmfv::testrun::replaceAll;
using vmfv::testrun::RunResult;

// gtest builds a new fixture for each row, so no row sees files of another. The run gets a
// subdirectory of the root, which keeps the captured streams out of the listing compared at the
// end.
class GoldenTest : public ::testing::TestWithParam<GoldenCase> {
 protected:
  // A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    root_ = std::make_unique<vmfv::testrun::TempDir>("vmfv-golden");
    // With an empty root, dir() would be "/run" at the top of the file system.
    ASSERT_FALSE(root_->path().empty());
    ASSERT_TRUE(vmfv::testrun::makeDirectories(dir()));
  }
  // The working directory of the run.
  std::string dir() const { return root_->path() + "/run"; }
  // Holds the working directory and the captured streams.
  std::unique_ptr<vmfv::testrun::TempDir> root_;
};

TEST_P(GoldenTest, Run) {
  const GoldenCase& c = GetParam();
  // Decided before anything is created or run; GTEST_SKIP returns from the test, so the row counts
  // as skipped, not failed.
  if (c.removeWorkingDirectory && !vmfv::testrun::canRemoveWorkingDirectory()) {
    GTEST_SKIP() << "the working directory of a process cannot be removed here";
  }
  // The tool prints the paths it makes with the system's separators.
  const std::string dir = vmfv::testrun::nativePath(GoldenTest::dir());
  for (const Entry& e : c.before) {
    const std::string path = dir + "/" + e.path;
    if (e.path.ends_with("/")) {
      ASSERT_TRUE(vmfv::testrun::makeDirectories(path)) << path;
    } else {
      ASSERT_TRUE(vmfv::testrun::writeWhole(path, e.content)) << path;
    }
  }

  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(expandDir(a, dir));
  vmfv::testrun::RunOptions options;
  options.removeWorkingDirectory = c.removeWorkingDirectory;
  // The streams are captured in the root, the parent of the working directory. Captured inside
  // `dir`, they would show up as unexpected files, and `dir` would not be empty when it has to be
  // removed.
  RunResult r = vmfv::testrun::runBinary(vmfv::testrun::toolBinary(), args, dir, root_->path(), options);

  // Expanded before the fixed texts go in, so only the row's own text is searched for "{dir}".
  std::string out = expandDir(c.out, dir);
  out = replaceAll(out, "{usage}", usageOut());
  out = replaceAll(out, "{banner}", banner());
  // These are EXPECTs, so one failing run reports its output, errors, status and files together.
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, replaceAll(c.err, "{options}", kOptionList));
  EXPECT_EQ(r.status, c.status);

  // The directory no longer exists, so there is nothing to list.
  if (c.removeWorkingDirectory) return;
  std::map<std::string, std::string> expected;
  for (const Entry& e : c.before) expected[e.path] = e.content;
  // Applied second, so an entry in `after` replaces the one of the same path in `before`. In
  // OutputOverFeed, feed.json starts as kFeed and is expected as kFeedCopy.
  for (const Entry& e : c.after) expected[e.path] = e.content;
  std::map<std::string, std::string> found;
  // The empty prefix makes the keys relative to `dir`, in the same form as Entry::path.
  listTree(dir, "", found);
  // Comparing whole maps catches missing, changed and surplus entries alike, whatever order the
  // directory was read in.
  EXPECT_EQ(found, expected);
  for (const Entry& e : c.after) {
    if (e.mode == 0) continue;
    const std::optional<unsigned> mode = vmfv::testrun::permissionBits(dir + "/" + e.path);
    if (!mode) continue;  // a system without permission bits
    // The mask keeps the nine permission bits. The result depends on the child's umask: under 077
    // the table's 0755 and 0644 would come out as 0700 and 0600.
    EXPECT_EQ(*mode & 0777, static_cast<unsigned>(e.mode)) << e.path;
  }
}

// The generator names each case after its row, as in Tool/GoldenTest.Run/EmptyFeed, so a single
// row can be picked with --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Tool, GoldenTest, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& row) { return row.param.name; });

}  // namespace
