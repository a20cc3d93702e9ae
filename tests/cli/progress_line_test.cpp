#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/progress.h"

namespace vmfv::cli {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(ProgressLineTest, Text) {
  struct Row {
    progress::Snapshot snapshot;
    double seconds;
    size_t width;
    std::string text;
  };
  const progress::Snapshot half = {"validating", 50 * kMiB, 100 * kMiB, 1};
  const Row rows[] = {
      // The first drawing of a stage: nothing read to speak of, no rate yet.
      {{"checking syntax", 2, 187 * kMiB, 1}, 0.0, 79, "vmfeedvalidator: checking syntax 0.0 of 187.0 MiB (0%)"},
      {half, 0.5, 79, "vmfeedvalidator: validating 50.0 of 100.0 MiB (50%), 100.0 MiB/s"},
      {{"validating", 3 * kMiB / 2, 5 * 1024 * kMiB, 1}, 2.0, 79,
       "vmfeedvalidator: validating 0.0 of 5.0 GiB (0%), 768.0 KiB/s"},
      {{"locating", 120 * kMiB, 100 * kMiB, 1}, 1.0, 79, "vmfeedvalidator: locating 100.0 of 100.0 MiB (100%), 100.0 MiB/s"},
      {{"writing copy", 700, 1000, 1}, 1.0, 79, "vmfeedvalidator: writing copy 700 of 1000 B (70%), 700 B/s"},
      // Narrower terminals: the rate goes first, then the program's name,
      // then the amounts; the last resort is cut.
      {half, 0.5, 64, "vmfeedvalidator: validating 50.0 of 100.0 MiB (50%), 100.0 MiB/s"},
      {half, 0.5, 63, "vmfeedvalidator: validating 50.0 of 100.0 MiB (50%)"},
      {half, 0.5, 50, "validating 50.0 of 100.0 MiB (50%)"},
      {half, 0.5, 33, "validating 50%"},
      {half, 0.5, 5, "valid"},
      {half, 0.5, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(progressText(row.snapshot, row.seconds, row.width), row.text);
  }
  // The last column stays free: a character there wraps on many terminals.
  EXPECT_EQ(progressWidth(120), 119u);
  EXPECT_EQ(progressWidth(1), 0u);
  EXPECT_EQ(progressWidth(0), 79u) << "a terminal that does not say is taken as 80 wide";
}

// A console that says it is a terminal of `columns` columns and keeps every
// write, from any thread, and, as kind 'I', each width that an interruption
// would blank.
class TerminalConsole final : public Console {
 public:
  Status writeOut(std::string_view bytes) override {
    record('O', bytes);
    return Status();
  }
  // Kept, and failed when errFails is set (a terminal that hung up).
  Status writeErr(std::string_view bytes) override {
    record('E', bytes);
    if (errFails) return Status::failure("input/output error");
    return Status();
  }
  bool errorIsTerminal() const override { return true; }
  size_t errorColumns() const override { return columns; }
  void blankOnInterruption(size_t width) override { record('I', std::to_string(width)); }

  std::atomic<bool> errFails{false};
  std::atomic<size_t> columns{0};

  // Waits (up to a minute, so that a broken line fails instead of hanging)
  // until `count` more writes went to standard error than `before`.
  bool waitForErr(size_t count = 1, size_t before = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return errWrites() >= before + count; });
  }
  size_t errWritesNow() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errWrites();
  }
  std::vector<std::pair<char, std::string>> writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  size_t errWrites() const {
    return static_cast<size_t>(
        std::count_if(writes_.begin(), writes_.end(), [](const auto& write) { return write.first == 'E'; }));
  }
  void record(char stream, std::string_view bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      writes_.emplace_back(stream, std::string(bytes));
    }
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<char, std::string>> writes_;
};

TEST(ProgressLineTest, OnlyOnATerminalForALargeFeed) {
  TerminalConsole terminal;
  struct Pipe final : Console {
    Status writeOut(std::string_view) override { return Status(); }
    Status writeErr(std::string_view) override { return Status(); }
  } pipe;
  EXPECT_TRUE(wantsProgressLine(terminal, kProgressMinBytes));
  EXPECT_FALSE(wantsProgressLine(terminal, kProgressMinBytes - 1));
  EXPECT_FALSE(wantsProgressLine(pipe, 100 * kProgressMinBytes));
}

// Whatever the timing of the drawing thread, no output ever lands on a line
// that shows progress, and nothing of the line is left at the end.
TEST(ProgressLineTest, ErasedBeforeAnyOutputAndAtTheEnd) {
  TerminalConsole terminal;
  progress::beginStage("validating", 100 * kMiB);
  progress::advance(10 * kMiB);
  {
    ProgressLine line(terminal);
    ASSERT_TRUE(terminal.waitForErr());
    EXPECT_TRUE(line.writeOut("Error writing formatted JSON to 'c.json': full\n").ok());
    EXPECT_TRUE(line.writeErr("a message\n").ok());
    line.stop();
    EXPECT_TRUE(line.writeOut("The document is valid\n").ok());
  }
  bool shown = false;
  size_t width = 0;
  int drawn = 0;
  for (const auto& [stream, bytes] : terminal.writes()) {
    SCOPED_TRACE(bytes);
    if (stream == 'I') continue;
    if (stream == 'E' && bytes.starts_with("\rvmfeedvalidator: validating ")) {
      EXPECT_EQ(bytes.find('\n'), std::string::npos);
      shown = true;
      width = bytes.size() - 1;
      ++drawn;
    } else if (stream == 'E' && bytes.starts_with("\r ")) {
      EXPECT_TRUE(shown);
      std::string blank(width + 2, ' ');
      blank.front() = blank.back() = '\r';
      EXPECT_EQ(bytes, blank);
      shown = false;
    } else {
      EXPECT_FALSE(shown) << "output over the progress line";
    }
  }
  EXPECT_GE(drawn, 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(terminal.writes().back().second, "The document is valid\n");
}

// The line fits the terminal as wide as it is at each drawing, and an
// interruption at any moment would blank at least what stands on the
// terminal, and nothing once the line is gone.
TEST(ProgressLineTest, FitsTheTerminalAndIsBlankedWhenInterrupted) {
  TerminalConsole terminal;
  terminal.columns = 200;
  progress::beginStage("validating", 100 * kMiB);
  progress::advance(10 * kMiB);
  size_t wide = 0;  // writes to standard error while the terminal was wide
  {
    ProgressLine line(terminal);
    ASSERT_TRUE(terminal.waitForErr());
    // The window is made narrower: two more drawings, one at least wholly
    // after the change.
    terminal.columns = 30;
    wide = terminal.errWritesNow();
    ASSERT_TRUE(terminal.waitForErr(2, wide));
    line.stop();
  }
  size_t shown = 0;    // characters on the terminal's line, blanks aside
  size_t blanked = 0;  // what an interruption would blank now
  size_t errWrites = 0;
  const auto writes = terminal.writes();
  for (const auto& [stream, bytes] : writes) {
    SCOPED_TRACE(bytes);
    if (stream == 'I') {
      blanked = std::stoul(bytes);
      EXPECT_GE(blanked, shown);
      continue;
    }
    ASSERT_EQ(stream, 'E');
    ASSERT_TRUE(bytes.starts_with("\r"));
    const std::string drawn = bytes.substr(1, bytes.find('\r', 1) - 1);
    const size_t text = drawn.find_last_not_of(' ') == std::string::npos ? 0 : drawn.find_last_not_of(' ') + 1;
    EXPECT_GE(blanked, text) << "an interruption now would leave part of the line";
    EXPECT_LE(drawn.size(), ++errWrites <= wide ? 199u : 29u);
    shown = text;
  }
  EXPECT_EQ(shown, 0u);
  EXPECT_EQ(blanked, 0u);
  // The last drawing, at 30 columns: the stage and its share alone.
  const auto lastDraw = std::find_if(writes.rbegin(), writes.rend(), [](const auto& write) {
    return write.first == 'E' && write.second.find_first_not_of(" \r") != std::string::npos;
  });
  ASSERT_NE(lastDraw, writes.rend());
  EXPECT_EQ(lastDraw->second.substr(0, 15), "\rvalidating 10%");
  EXPECT_EQ(writes.back(), (std::pair<char, std::string>{'I', "0"}));
}

// The line is drawn on the process's streams, beside the run's checked
// output: a drawing that fails is no failure of the run, while the run's own
// lines, passed through the line, still report theirs.
TEST(ProgressLineTest, OnlyTheRunsOwnWritesCount) {
  TerminalConsole terminal;
  terminal.errFails = true;
  progress::beginStage("validating", 100 * kMiB);
  CheckedConsole out(terminal);
  {
    ProgressLine line(terminal);
    out.passTo(line);
    ASSERT_TRUE(terminal.waitForErr());
    EXPECT_TRUE(out.writeOut("Error writing formatted JSON to 'c.json': full\n").ok());
    line.stop();
    EXPECT_EQ(out.failure(), "");
    EXPECT_FALSE(out.writeErr("a message\n").ok());
    out.passTo(terminal);
  }
  EXPECT_EQ(out.failure(), "Error writing to standard error: input/output error");
}

}  // namespace
}  // namespace vmfv::cli
