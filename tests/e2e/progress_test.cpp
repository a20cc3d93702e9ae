// The progress line of a large feed: drawn on a terminal and erased before
// the report, or when the run is interrupted; never wider than the terminal;
// nothing at all when standard error is not a terminal.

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

// Runs the tool through pty_run.py with `ptyOptions`, in `box`, and returns
// the status and everything the terminal received (in `out`).
RunResult onTerminal(const Sandbox& box, const std::vector<std::string>& ptyOptions,
                     const std::vector<std::string>& args) {
  std::vector<std::string> ptyArgs = {testrun::sourceDir() + "/tests/e2e/data/pty_run.py"};
  ptyArgs.insert(ptyArgs.end(), ptyOptions.begin(), ptyOptions.end());
  ptyArgs.push_back(box.dir() + "/screen.bin");
  ptyArgs.push_back(testrun::toolBinary());
  ptyArgs.insert(ptyArgs.end(), args.begin(), args.end());
  RunResult r = testrun::runBinary("/usr/bin/python3", ptyArgs, box.dir(), box.dir() + "/..");
  r.out = testrun::readWhole(box.dir() + "/screen.bin");
  return r;
}

// Each drawing, erasure included: what stands between one carriage return
// and the next.
std::vector<std::string> drawings(const std::string& screen) {
  std::vector<std::string> found;
  for (size_t at = screen.find('\r'); at != std::string::npos && at + 1 < screen.size();) {
    const size_t next = screen.find('\r', at + 1);
    found.push_back(screen.substr(at + 1, (next == std::string::npos ? screen.size() : next) - at - 1));
    at = next;
  }
  return found;
}

// The terminal is asked its width: no drawing reaches its last column; one
// that does not say is taken as 80 columns wide.
TEST(ProgressLine, NeverWiderThanTheTerminal) {
  if (kNativePathStyle == PathStyle::kDriveLetter) GTEST_SKIP() << "no pseudo-terminal on Windows";
  Sandbox box;
  box.write({{"feed.json", largeFeed()}, {"schema.json", R"({"items": {"required": ["id"]}})"}});
  const std::vector<std::string> args = {"-feed", "feed.json", "-schema", "schema.json", "-report", "summary"};
  for (const auto& [columns, widest] : {std::pair{"36", 35u}, std::pair{"0", 79u}}) {
    SCOPED_TRACE(std::string("columns ") + columns);
    RunResult r = onTerminal(box, {"--columns", columns}, args);
    EXPECT_EQ(r.status, 0) << r.err;
    const size_t reportStart = r.out.find("Total: ") == std::string::npos ? r.out.size() : r.out.rfind('\r') + 1;
    const std::vector<std::string> drawn = drawings(r.out.substr(0, reportStart));
    ASSERT_GE(drawn.size(), 2u) << r.out.substr(0, 400);
    for (const std::string& d : drawn) {
      SCOPED_TRACE(d);
      EXPECT_LE(d.size(), widest);
      EXPECT_EQ(d.find('\n'), std::string::npos);
    }
    // The narrow terminal still shows the stage and how far it has come.
    if (widest == 35u) {
      EXPECT_TRUE(drawn.front().starts_with("checking syntax ")) << drawn.front();
    }
  }
}

// Interrupted (Ctrl+C) or asked to end while the line shows, the run blanks
// it and then ends by that signal, as it would have without a progress line.
// The formatted copy goes to a named pipe that no one reads, so that the run
// waits there until the signal comes.
TEST(ProgressLine, ErasedWhenTheRunIsInterrupted) {
  if (kNativePathStyle == PathStyle::kDriveLetter) GTEST_SKIP() << "no pseudo-terminal or signals on Windows";
  for (const auto& [name, number] : {std::pair{"INT", 2}, std::pair{"TERM", 15}}) {
    SCOPED_TRACE(name);
    Sandbox box;
    box.write({{"feed.json", largeFeed()}, {"schema.json", R"({"items": {"required": ["id"]}})"}});
    RunResult r = onTerminal(box, {"--signal", name, "--fifo", box.dir() + "/copy.json"},
                             {"-feed", "feed.json", "-schema", "schema.json", "-output", "copy.json"});
    EXPECT_EQ(r.status, 128 + number) << r.err;
    const std::vector<std::string> drawn = drawings(r.out);
    ASSERT_GE(drawn.size(), 2u) << r.out.substr(0, 400);
    // The screen ends with the blanks over the last drawing and a return to
    // the line's start: nothing of the line is left.
    EXPECT_TRUE(r.out.ends_with("\r")) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    const std::string& last = drawn[drawn.size() - 1];
    const std::string& line = drawn[drawn.size() - 2];
    EXPECT_TRUE(line.starts_with("vmfeedvalidator: ")) << line;
    EXPECT_EQ(last, std::string(last.size(), ' '));
    EXPECT_GE(last.size(), line.find_last_not_of(' ') + 1);
  }
}

}  // namespace
}  // namespace vmfv::e2e
