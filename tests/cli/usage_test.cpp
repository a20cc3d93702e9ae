#include "cli/usage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/run.h"
#include "recording_console.h"
#include "support/file_system.h"

namespace vmfv::cli {
namespace {

using testing::RecordingConsole;

// No run here gets as far as the schema.
class NoSchemaServer final : public sources::HttpClient {
 public:
  Result<sources::HttpResponse> get(const std::string& url) override {
    ADD_FAILURE() << "no validation expected: " << url;
    return Status::failure("no network in tests");
  }
};

int run(RecordingConsole& console, std::vector<std::string> args) {
  NoSchemaServer server;
  return runSequence(args, console, localFileSystem(), server);
}

// The texts themselves are compared whole, as the tool prints them, in
// tests/golden; here, how they are split over the streams and writes.

// -version prints the banner alone, in one write.
std::string versionBanner() {
  RecordingConsole console;
  EXPECT_EQ(run(console, {"-version", "-feed", "does-not-exist.json"}), 0);
  EXPECT_EQ(console.order, "O");
  EXPECT_EQ(console.err, "");
  EXPECT_TRUE(console.out.ends_with("\n")) << console.out;
  return console.out;
}

// The usage text splits across the streams: the banner and the lines up to
// "Flags:" on standard output, then the option list, the parser's, on
// standard error, then the examples on standard output. A parser error
// comes first, on standard error, before the same text.
TEST(UsageTest, UsageTextOnBothStreamsInOrder) {
  const std::string banner = versionBanner();
  RecordingConsole help;
  ASSERT_EQ(run(help, {"-help"}), 0);
  EXPECT_EQ(help.order, "OOEO");
  EXPECT_TRUE(help.out.starts_with(banner + "\n")) << help.out;
  EXPECT_NE(help.out.find("Flags:\n"), std::string::npos) << help.out;
  EXPECT_TRUE(help.err.starts_with("  -")) << help.err;

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errorLine;
  };
  const Case cases[] = {
      {"no feed path", {}, 0, ""},
      {"parser error", {"-nope"}, 2, "flag provided but not defined: -nope\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    EXPECT_EQ(run(console, c.args), c.status);
    EXPECT_EQ(console.out, help.out);
    EXPECT_EQ(console.err, c.errorLine + help.err);
    EXPECT_EQ(console.order, (c.errorLine.empty() ? "" : "E") + help.order);
  }
}

}  // namespace
}  // namespace vmfv::cli
