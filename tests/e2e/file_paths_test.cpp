// Feed and schema paths with bytes that mean something in a URL. The tool
// reads the feed a second time through its file URL, and the schema only
// through one, so a wrong escape or decode would open another file. Each
// case plants decoys under the names that such mistakes would produce: the
// decoys hold a valid feed and an accept-all schema, so only the real pair
// gives the violation.

#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"

namespace vmfv::e2e {
namespace {

const char kViolatingFeed[] = "{\"x\": 1}";
const char kDecoyFeed[] = "{\"x\": \"s\"}";
const char kStrictSchema[] = "{\"properties\": {\"x\": {\"type\": \"string\"}}}";
const char kAcceptAll[] = "{}";
const char kReport[] =
    "The document is not valid. Found 1 errors:\n1) Field: x, Error: Invalid type. Expected: string, given: integer\n";

const char kDir[] = "dir with space/";
// A space, '#', '%' with hex digits after it, '+' and "é"; where the system
// allows them in names, also '?' and a backslash.
const bool kPosixNames = kNativePathStyle == PathStyle::kPosix;
const std::string kTail = kPosixNames ? "?\\\xC3\xA9.json" : "\xC3\xA9.json";
const std::string kFeedName = "my feed #1 %20+" + kTail;
const std::string kSchemaName = "schema #2 %41+" + kTail;

std::vector<File> oddFiles() {
  const std::string d = kDir;
  std::vector<File> files = {
      {d + kFeedName, kViolatingFeed},
      {d + kSchemaName, kStrictSchema},
      // What a lost or extra decode step would open instead.
      {d + "my feed #1  +" + kTail, kDecoyFeed},      // %20 decoded
      {d + "my feed #1 %20 " + kTail, kDecoyFeed},    // '+' read as a space
      {d + "my feed #1 %2520+" + kTail, kDecoyFeed},  // '%' escaped twice
      {d + "my feed ", kDecoyFeed},                   // cut at '#'
      {d + "schema #2 A+" + kTail, kAcceptAll},
      {d + "schema #2 %41 " + kTail, kAcceptAll},
      {d + "schema ", kAcceptAll},
  };
  if (kPosixNames) {
    files.insert(files.end(), {
        {d + "my feed #1 %20+", kDecoyFeed},                  // cut at '?'
        {d + "my feed #1 %20+?/\xC3\xA9.json", kDecoyFeed},  // '\' read as a separator
        {d + "schema #2 %41+", kAcceptAll},
        {d + "schema #2 %41+?/\xC3\xA9.json", kAcceptAll},
    });
  }
  return files;
}

TEST(FilePaths, TheNamedFilesAreTheOnesValidated) {
  const std::string feed = kDir + kFeedName;
  const std::string schema = kDir + kSchemaName;
  const struct {
    const char* name;
    std::string feedArg;
    std::string schemaArg;
  } cases[] = {
      {"relative", feed, schema},
      {"absolute", "{dir}/" + feed, "{dir}/" + schema},
      {"with dot segments", "./" + std::string(kDir) + "../" + feed, "{dir}/" + std::string(kDir) + "./" + kSchemaName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write(oddFiles());
    RunResult r = box.run({"-feed", c.feedArg, "-schema", c.schemaArg});
    EXPECT_EQ(r.out, kReport);
    EXPECT_EQ(r.err, "");
  }
}

// Run from inside the odd directory, so that the working directory itself is
// part of the absolute paths.
TEST(FilePaths, WorkingDirectoryWithOddBytes) {
  Sandbox box;
  box.write(oddFiles());
  RunResult r = testrun::runBinary(testrun::toolBinary(), {"-feed", kFeedName, "-schema", kSchemaName},
                                   testrun::nativePath(box.dir() + "/" + kDir), box.dir());
  EXPECT_EQ(r.out, kReport);
}

// "$ref" texts that lead to files: relative ones resolve against the
// schema's own file URL (whose directory holds escaped bytes), and a written
// file URL is decoded like a query: "%20" and '+' both become a space.
TEST(FilePaths, ReferencesToFiles) {
  const struct {
    const char* name;
    std::vector<File> files;
    const char* schemaArg;
  } cases[] = {
      {"relative name next to a schema in an odd directory",
       {{"a #b/s.json", "{\"$ref\": \"x.json\"}"}, {"a #b/x.json", kStrictSchema}, {"x.json", kAcceptAll}},
       "a #b/s.json"},
      {"relative name with an escaped space",
       {{"s.json", "{\"$ref\": \"sub/other%20one.json\"}"}, {"sub/other one.json", kStrictSchema}},
       "s.json"},
      {"relative name that climbs out of the schema's directory",
       {{"a/b/s.json", "{\"$ref\": \"../x%23y.json#/definitions/s\"}"},
        {"a/x#y.json", "{\"definitions\": {\"s\": {\"$ref\": \"c/d.json\"}}}"},
        {"a/c/d.json", kStrictSchema}},
       "a/b/s.json"},
      {"file URL with a literal plus",
       {{"s.json", "{\"$ref\": \"{dir-url}/a+b.json\"}"}, {"a b.json", kStrictSchema}, {"a+b.json", kAcceptAll}},
       "s.json"},
      {"file URL with escaped bytes",
       {{"s.json", "{\"$ref\": \"{dir-url}/%C3%A9%2B%25.json\"}"},
        {"\xC3\xA9+%.json", kStrictSchema},
        {"\xC3\xA9 %.json", kAcceptAll}},
       "s.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    std::vector<File> files = c.files;
    files.push_back({"feed.json", kViolatingFeed});
    box.write(files);
    RunResult r = box.run({"-feed", "feed.json", "-schema", c.schemaArg});
    EXPECT_EQ(r.out, kReport);
  }
}

}  // namespace
}  // namespace vmfv::e2e
