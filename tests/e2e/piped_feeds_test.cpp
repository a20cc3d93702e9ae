// Feeds that can be read only once: the standard input as a pipe (as a
// shell's `-feed /dev/stdin` or a process substitution's /dev/fd/N gives
// it) and a named pipe. Each run must print what the same bytes in a regular
// file give and write the same formatted copy. Runs are killed after a time
// limit, so that a second open of a named pipe, which would wait for ever
// for a writer, fails the test instead of hanging it.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

constexpr int kKillAfterSeconds = 30;

// Opens the named pipe for writing once a reader has it open (retrying
// without blocking, so that a reader that never comes cannot hang the test),
// then writes `bytes` and closes it.
void writeToNamedPipe(const std::string& path, const std::string& bytes) {
  const timespec step{0, 5'000'000};
  for (int waited = 0; waited * 5 < kKillAfterSeconds * 1000; ++waited) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, 0);
      testrun::feedAndClose(fd, bytes);
      return;
    }
    if (errno != ENXIO && errno != EINTR) return;
    nanosleep(&step, nullptr);
  }
}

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
    ASSERT_EQ(::mkfifo((box.dir() + "/feed.fifo").c_str(), 0600), 0);
    RunOptions options;
    options.killAfterSeconds = kKillAfterSeconds;

    const RunResult fromFile =
        box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", "from-file.json"}, options);
    ASSERT_FALSE(fromFile.killed);
    ASSERT_EQ(fromFile.out.substr(0, box.expand(c.start).size()), box.expand(c.start));
    const std::string copy = testrun::readWhole(box.dir() + "/from-file.json");

    options.standardInput = c.feed;
    const RunResult fromStdin =
        box.run({"-feed", "/dev/stdin", "-schema", "schema.json", "-output", "from-stdin.json"}, options);
    options.standardInput.reset();
    EXPECT_FALSE(fromStdin.killed);
    EXPECT_EQ(fromStdin.status, 0);
    EXPECT_EQ(fromStdin.err, "");
    EXPECT_EQ(fromStdin.out, testrun::replaceAll(fromFile.out, box.dir() + "/feed.json", "/dev/stdin"));
    EXPECT_EQ(testrun::readWhole(box.dir() + "/from-stdin.json"), copy);

    std::thread writer(writeToNamedPipe, box.dir() + "/feed.fifo", c.feed);
    const RunResult fromFifo =
        box.run({"-feed", "feed.fifo", "-schema", "schema.json", "-output", "from-fifo.json"}, options);
    writer.join();
    EXPECT_FALSE(fromFifo.killed) << "the named pipe was opened twice";
    EXPECT_EQ(fromFifo.status, 0);
    EXPECT_EQ(fromFifo.out, testrun::replaceAll(fromFile.out, "/feed.json", "/feed.fifo"));
    EXPECT_EQ(testrun::readWhole(box.dir() + "/from-fifo.json"), copy);
  }
}

}  // namespace
}  // namespace vmfv::e2e
