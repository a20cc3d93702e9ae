// The progress line of a large feed: drawn on a terminal and erased before
// the report; nothing at all when standard error is not a terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"

namespace vmfv::e2e {
namespace {

// A valid feed of about 80 MB (above the size that gets a progress line)
// with one violation in its last element.
std::string largeFeed() {
  std::string feed = "[\n";
  for (int i = 0; feed.size() < (size_t{80} << 20); ++i) {
    feed += "{\"id\": " + std::to_string(i) + ", \"name\": \"title number " + std::to_string(i) + "\"},\n";
  }
  return feed + "{\"name\": \"last\"}\n]\n";
}

TEST(ProgressLine, OnATerminalAndNotElsewhere) {
  Sandbox box;
  const std::string feed = largeFeed();
  // The last element stands on the line before "]", at index lines - 3.
  const auto lines = std::count(feed.begin(), feed.end(), '\n');
  box.write({{"feed.json", feed}, {"schema.json", R"({"items": {"required": ["id"]}})"}});
  const std::string report =
      "feed.json:" + std::to_string(lines - 1) + ":1: " + std::to_string(lines - 3) + ": id is required\n";
  const std::vector<std::string> args = {"-feed", "feed.json", "-schema", "schema.json", "-report", "lines"};

  // Not a terminal: the report alone, standard error untouched.
  RunResult plain = box.run(args);
  EXPECT_EQ(plain.out, report);
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(plain.status, 0);

  // A pseudo-terminal is a POSIX device; a Windows console is not one.
  if (kNativePathStyle == PathStyle::kDriveLetter) GTEST_SKIP() << "no pseudo-terminal on Windows";

  // Both streams on one terminal: progress lines, each rewritten in place,
  // then the line erased, then the report.
  std::vector<std::string> ptyArgs = {testrun::sourceDir() + "/tests/e2e/data/pty_run.py",
                                      box.dir() + "/screen.bin", testrun::toolBinary()};
  ptyArgs.insert(ptyArgs.end(), args.begin(), args.end());
  RunResult onTerminal = testrun::runBinary("/usr/bin/python3", ptyArgs, box.dir(), box.dir() + "/..");
  EXPECT_EQ(onTerminal.status, 0) << onTerminal.err;
  const std::string screen = testrun::readWhole(box.dir() + "/screen.bin");
  ASSERT_TRUE(screen.ends_with(report)) << screen.substr(0, 400);
  const std::string progress = screen.substr(0, screen.size() - report.size());
  EXPECT_TRUE(progress.starts_with("\rvmfeedvalidator: ")) << progress.substr(0, 200);
  // Each drawing names a stage and the feed's size.
  for (size_t at = 0; (at = progress.find("\rvmfeedvalidator: ", at)) != std::string::npos; ++at) {
    const std::string drawn = progress.substr(at + 18, progress.find('\r', at + 1) - at - 18);
    SCOPED_TRACE(drawn);
    EXPECT_TRUE(drawn.starts_with("checking syntax ") || drawn.starts_with("validating ") ||
                drawn.starts_with("locating "));
    EXPECT_NE(drawn.find(" of 80.0 MiB ("), std::string::npos);
  }
  EXPECT_EQ(progress.find('\n'), std::string::npos) << "progress must stay on its line";
  // The last thing before the report blanks the line and returns to its start.
  const size_t lastDraw = progress.rfind("\rvmfeedvalidator: ");
  ASSERT_NE(lastDraw, std::string::npos);
  const size_t erase = progress.find("\r ", lastDraw + 1);
  ASSERT_NE(erase, std::string::npos);
  EXPECT_EQ(progress.substr(erase), "\r" + std::string(progress.size() - erase - 2, ' ') + "\r");
  EXPECT_GE(progress.size() - erase - 2, progress.find('\r', lastDraw + 1) - lastDraw - 1)
      << "the blanks cover the line";
}

}  // namespace
}  // namespace vmfv::e2e
