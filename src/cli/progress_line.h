// The progress line of a long run: one line on standard error, rewritten in
// place, that shows the stage, the bytes read of the feed and the rate:
//
//   vmfeedvalidator: validating 61.7 of 187.0 MiB (33%), 310.5 MiB/s
//
// It is a Console wrapped around the run's own: every piece of output first
// erases the line, so the report and every message stand on a clean line,
// and a terminal is left as if the line had never been there, also when the
// run is interrupted (Ctrl+C). The line never reaches the terminal's last
// column, so that it never wraps; on a narrow terminal it drops the rate,
// then the program's name, then the amounts. Only runs whose standard error
// is a terminal and whose feed is large get one (see wantsProgressLine);
// scripts and logs see no change.
//
//   std::optional<ProgressLine> line;
//   if (wantsProgressLine(console, feedSize)) line.emplace(console);
//   Console& out = line ? static_cast<Console&>(*line) : console;
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cli/console.h"
#include "support/progress.h"

namespace vmfv::cli {

// Feeds smaller than this are read in well under a second: no line.
inline constexpr uint64_t kProgressMinBytes = uint64_t{64} << 20;

// Whether a run over a feed of `feedBytes` shows a progress line on `console`.
bool wantsProgressLine(const Console& console, uint64_t feedBytes);

// The widest line that a terminal of `columns` columns (0: one that does
// not say, taken as 80) shows without wrapping: at most columns - 1
// characters.
size_t progressWidth(size_t columns);

// The line for a snapshot taken `seconds` after its stage began, at most
// `width` characters: "vmfeedvalidator: validating 61.7 of 187.0 MiB
// (33%), 310.5 MiB/s" when it fits. Both amounts are in the unit of the
// total, so that a reading that has barely begun shows 0.0 of it; the bytes
// done are shown no larger than the total, and the rate once the stage has
// run long enough for it to mean something.
std::string progressText(const progress::Snapshot& snapshot, double seconds, size_t width);

class ProgressLine final : public Console {
 public:
  // Draws on `console`'s standard error at once and then a few times a
  // second, from a thread of its own. Without a thread to be had, it draws
  // nothing and passes output through.
  explicit ProgressLine(Console& console);
  ~ProgressLine() override;  // stop()
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Erases the line and draws no more.
  void stop();

  // Pass the bytes on, after erasing the line, and return how that went;
  // the line's own drawing is no output of the run, and a drawing that
  // fails is not reported.
  Status writeOut(std::string_view bytes) override;
  Status writeErr(std::string_view bytes) override;
  bool errorIsTerminal() const override { return console_.errorIsTerminal(); }

 private:
  void run();
  void draw(const std::string& text);  // with mutex_ held
  void erase();                        // with mutex_ held

  Console& console_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  size_t shown_ = 0;  // width of the line on screen; 0 when none is
  std::thread thread_;
};

}  // namespace vmfv::cli
