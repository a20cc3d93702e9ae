// Feeds that can be read only once: the standard input as a pipe (as a
// shell's `-feed /dev/stdin` or a process substitution's /dev/fd/N gives
// it; POSIX only) and a named pipe (a FIFO on POSIX, \\.\pipe\NAME on
// Windows). Each run must print what the same bytes in a regular file give
// and write the same formatted copy. Runs are killed after a time limit, so
// that a second open of a named pipe, which would wait for ever for a
// writer, fails the test instead of hanging it. A stream is checked as it
// arrives and its reading stops at its first fault.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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

std::string repeat(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// A stream is checked as it is kept: at its first fault the reading stops,
// and the report is the one a file of the same bytes gives, however much
// would follow (a device of zeros, `yes`). The runs may write files of a few
// megabytes only, which stands for a disk that fills: a run that drained
// the whole stream would stop there instead.
TEST(PipedFeeds, StopAtTheirFirstFault) {
  if (kNativePathStyle != PathStyle::kPosix) GTEST_SKIP() << "Windows has no /dev/zero nor /dev/stdin";
  const std::string head = "[\n" + repeat("  1,\n", 300000);  // 1.5 MB
  const struct {
    const char* name;
    const char* feed;                   // as given
    std::optional<std::string> stream;  // standard input, when the feed is /dev/stdin
    std::string sameBeginning;          // a file that gives the same report
  } cases[] = {
      {"zeros from a device", "/dev/zero", std::nullopt, std::string(size_t{1} << 20, '\0')},
      {"yes", "/dev/stdin", repeat("y\n", size_t{8} << 20), repeat("y\n", 1000)},
      {"a fault after a megabyte and a half", "/dev/stdin", head + "x" + repeat("y", size_t{24} << 20),
       head + "x" + repeat("y", 1000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write({{"schema.json", "{}"}, {"same.json", c.sameBeginning}});
    RunOptions options;
    options.fileSizeLimit = uint64_t{4} << 20;
    options.timeLimitSeconds = kTimeLimitSeconds;
    const RunResult fromFile = box.run({"-feed", "same.json", "-schema", "schema.json"}, options);
    ASSERT_EQ(fromFile.out.substr(0, 18), "JSON syntax error ");
    options.standardInput = c.stream;
    const RunResult fromStream = box.run({"-feed", c.feed, "-schema", "schema.json"}, options);
    EXPECT_EQ(fromStream.out, testrun::replaceAll(fromFile.out, box.dir() + "/same.json", c.feed));
    EXPECT_EQ(fromStream.err, "");
    EXPECT_EQ(fromStream.status, 0);
  }
}

// A stream without a fault is kept whole; where its copy cannot be written
// (here a file-size limit, as for a full disk) the run ends with one line.
TEST(PipedFeeds, ACopyWithoutRoomIsOneLine) {
  if (kNativePathStyle != PathStyle::kPosix) GTEST_SKIP() << "Windows has no /dev/stdin";
  Sandbox box;
  box.write({{"schema.json", "{}"}, {"tmp/", ""}});
  RunOptions options;
  options.fileSizeLimit = uint64_t{1} << 20;
  options.standardInput = "[" + repeat("1,\n", 1 << 20) + "1]";
  options.environment = testrun::currentEnvironment();
  options.environment->push_back("TMPDIR=" + box.dir() + "/tmp");
  const RunResult r = box.run({"-feed", "/dev/stdin", "-schema", "schema.json"}, options);
  EXPECT_EQ(r.out, box.expand("Error reading JSON file '/dev/stdin': copy /dev/stdin to {dir}/tmp: file too large\n"));
  EXPECT_EQ(r.err, "");
}

// A named pipe without a writer is waited for, as any reader of it waits
// (README, "Feeds that are streams"): a writer that comes later is read as
// usual.
TEST(PipedFeeds, ANamedPipeIsReadOnceItsWriterComes) {
  Sandbox box;
  box.write({{"schema.json", R"({"items": {"type": "integer"}})"}});
  const std::string pipe = box.dir() + "/late.fifo";
  if (std::string why = testrun::makeFifo(pipe); !why.empty()) GTEST_SKIP() << why;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ofstream(std::filesystem::path(std::u8string(pipe.begin(), pipe.end())), std::ios::binary) << "[1, \"2\"]";
  });
  RunOptions options;
  options.timeLimitSeconds = kTimeLimitSeconds;
  const RunResult r = box.run({"-feed", "late.fifo", "-schema", "schema.json"}, options);
  writer.join();
  EXPECT_EQ(r.out, "The document is not valid. Found 1 errors:\n1) Field: 1, Error: Invalid type. Expected: integer, "
                   "given: string\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace vmfv::e2e
