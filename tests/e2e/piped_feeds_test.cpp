// Feeds that can be read only once: the standard input as a pipe (as a
// shell's `-feed /dev/stdin` or a process substitution's /dev/fd/N gives
// it; POSIX only) and a named pipe (a FIFO on POSIX, \\.\pipe\NAME on
// Windows). Each run must print what the same bytes in a regular file give
// and write the same formatted copy. Runs are killed after a time limit, so
// that a second open of a named pipe, which would wait for ever for a
// writer, fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"

namespace vmfv::e2e {
namespace {

// Also how long the named pipe waits for its reader.
constexpr int kTimeLimitSeconds = 30;

std::string bigFeed() {
  // Larger than a pipe's buffer and than the size from which files are mapped.
  std::string feed = "[";
  for (int i = 0; i < 40000; ++i) feed.append("{\"id\":").append(std::to_string(i)).append("},");
  return feed + "{\"id\":\"last\"}]";
}

TEST(PipedFeeds, ReadLikeTheSameBytesInAFile) {
  const char kSchema[] = R"({"items": {"properties": {"id": {"type": "integer"}}}})";
  const struct {
    const char* name;
    std::string feed;
    std::string start;  // of what the run prints
  } cases[] = {
      {"valid", "[{\"id\": 1}]\n", "The document is valid\n"},
      {"with a violation, more than a megabyte", bigFeed(),
       "The document is not valid. Found 1 errors:\n1) Field: 40000.id, Error: Invalid type."},
      {"with a syntax error", "[{\"id\": 1},\n {\"id\" 2}]", "JSON syntax error in '{dir}/feed.json' at line 2, "},
      {"empty", "", "JSON syntax error in '{dir}/feed.json' at line 1, character 1: unexpected end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write({{"schema.json", kSchema}, {"feed.json", c.feed}});
    const std::string feedPath = testrun::nativePath(box.dir() + "/feed.json");
    RunOptions options;
    options.timeLimitSeconds = kTimeLimitSeconds;

    const RunResult fromFile =
        box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", "from-file.json"}, options);
    ASSERT_FALSE(fromFile.killed);
    ASSERT_EQ(fromFile.out.substr(0, box.expand(c.start).size()), box.expand(c.start));
    const std::string copy = testrun::readWhole(box.dir() + "/from-file.json");

    // Windows has no name for a program's standard input.
    if (kNativePathStyle == PathStyle::kPosix) {
      options.standardInput = c.feed;
      const RunResult fromStdin =
          box.run({"-feed", "/dev/stdin", "-schema", "schema.json", "-output", "from-stdin.json"}, options);
      options.standardInput.reset();
      EXPECT_FALSE(fromStdin.killed);
      EXPECT_EQ(fromStdin.status, 0);
      EXPECT_EQ(fromStdin.err, "");
      EXPECT_EQ(fromStdin.out, testrun::replaceAll(fromFile.out, feedPath, "/dev/stdin"));
      EXPECT_EQ(testrun::readWhole(box.dir() + "/from-stdin.json"), copy);
    }

    RunResult fromPipe;
    std::string pipePath;
    {
      testrun::NamedPipeFeed pipe(box.dir(), c.feed, kTimeLimitSeconds);
      ASSERT_FALSE(pipe.path().empty()) << "no named pipe";
      pipePath = pipe.path();
      fromPipe = box.run({"-feed", pipePath, "-schema", "schema.json", "-output", "from-pipe.json"}, options);
    }
    EXPECT_FALSE(fromPipe.killed) << "the named pipe was opened twice";
    EXPECT_EQ(fromPipe.status, 0);
    EXPECT_EQ(fromPipe.err, "");
    EXPECT_EQ(fromPipe.out, testrun::replaceAll(fromFile.out, feedPath, pipePath));
    EXPECT_EQ(testrun::readWhole(box.dir() + "/from-pipe.json"), copy);
  }
}

}  // namespace
}  // namespace vmfv::e2e
