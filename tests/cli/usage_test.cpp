#include "cli/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "recording_console.h"
#include "support/build_config.h"
#include "support/file_system.h"

namespace vmfv::cli {
namespace {

using testing::RecordingConsole;

const std::string kSchemaLocation = kDefaultSchemaLocation;

std::string expectedBanner() {
  return "Velmora Standard Feed Format Validator 1.0.0\n"
         "Copyright (c) Velmora. All rights reserved.\n"
         "Validates JSON feed files against the Velmora Standard VOD Feed Format (JSON Schema).\n"
         "Schema URL: " + kSchemaLocation + "\n";
}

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
    "    \tReport style: text, lines, summary or json (default \"text\")\n"
    "  -schema string\n"
    "    \tPath to local JSON schema file (optional, uses remote schema if not provided)\n"
    "  -version\n"
    "    \tShow version information\n";

const char kUsageAfterBanner[] =
    "\n"
    "Usage:\n"
    "  vmfeedvalidator [flags]\n"
    "\n"
    "Flags:\n";

const char kExamples[] =
    "\n"
    "Examples:\n"
    "  # Validate feed.json using remote schema\n"
    "  vmfeedvalidator -feed feed.json\n"
    "\n"
    "  # Validate using local schema and save formatted output\n"
    "  vmfeedvalidator -feed feed.json -schema local.schema.json -output formatted.json\n";

int run(RecordingConsole& console, std::vector<std::string> args) {
  return runSequence(
      args, console, localFileSystem(), [](std::string_view path) { return std::string(path); },
      [](const ValidateRequest&) {
        ADD_FAILURE() << "no validation expected";
        return std::string();
      });
}

TEST(UsageTest, SchemaLocationIsThePublishedAddress) {
  EXPECT_EQ(kSchemaLocation.rfind("https://", 0), 0u);
  EXPECT_TRUE(kSchemaLocation.ends_with("/docs/static/feed.schema.json"));
}

// The usage text splits across the streams: the option list is the parser's
// and goes to standard error, between the "Flags:" line and the examples.
TEST(UsageTest, UsageTextOnBothStreamsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"help request", {"-help"}, 0, kOptionList},
      {"no feed path", {}, 0, kOptionList},
      {"parser error", {"-nope"}, 2, std::string("flag provided but not defined: -nope\n") + kOptionList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    EXPECT_EQ(run(console, c.args), c.status);
    EXPECT_EQ(console.out, expectedBanner() + kUsageAfterBanner + kExamples);
    EXPECT_EQ(console.err, c.err);
    // banner, lines up to "Flags:", option list, examples; an error line first
    EXPECT_EQ(console.order, c.status == 2 ? "EOOEO" : "OOEO");
  }
}

TEST(UsageTest, VersionPrintsTheBannerInOneWrite) {
  RecordingConsole console;
  EXPECT_EQ(run(console, {"-version", "-feed", "does-not-exist.json"}), 0);
  EXPECT_EQ(console.out, expectedBanner());
  EXPECT_EQ(console.order, "O");
  EXPECT_EQ(console.err, "");
}

}  // namespace
}  // namespace vmfv::cli
