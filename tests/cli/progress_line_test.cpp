#include "cli/progress_line.h"

#include <gtest/gtest.h>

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
    std::string text;
  };
  const Row rows[] = {
      {{"checking syntax", 0, 100 * kMiB, 1}, 0.0, "checking syntax 0 B of 100.0 MiB (0%)"},
      {{"validating", 50 * kMiB, 100 * kMiB, 1}, 0.5, "validating 50.0 MiB of 100.0 MiB (50%), 100.0 MiB/s"},
      {{"validating", 3 * kMiB / 2, 5 * 1024 * kMiB, 1}, 2.0, "validating 1.5 MiB of 5.0 GiB (0%), 768.0 KiB/s"},
      {{"locating", 120 * kMiB, 100 * kMiB, 1}, 1.0, "locating 100.0 MiB of 100.0 MiB (100%), 100.0 MiB/s"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(progressText(row.snapshot, row.seconds), row.text);
  }
}

// A console that says it is a terminal and keeps every write, from any thread.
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

  std::atomic<bool> errFails{false};

  // Waits (up to a minute, so that a broken line fails instead of hanging)
  // until something was written to standard error.
  bool waitForErr() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [this] {
      for (const auto& write : writes_) {
        if (write.first == 'E') return true;
      }
      return false;
    });
  }
  std::vector<std::pair<char, std::string>> writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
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
