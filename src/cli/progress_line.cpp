#include "cli/progress_line.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace vmfv::cli {
namespace {

// Often enough to look alive, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kRedraw{250};

constexpr std::string_view kPrefix = "vmfeedvalidator: ";

// The largest binary unit that keeps `bytes` at least 1, and its size.
struct Unit {
  const char* name;
  double size;
};
Unit unitOf(double bytes) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  double size = 1;
  while (bytes >= 1024 * size && unit + 1 < kUnits.size()) {
    size *= 1024;
    ++unit;
  }
  return {kUnits[unit], size};
}

// `bytes` in `unit`, with one decimal beyond bytes: "412.0".
std::string numberIn(double bytes, const Unit& unit) {
  char text[32];
  std::snprintf(text, sizeof text, unit.size == 1 ? "%.0f" : "%.1f", bytes / unit.size);
  return text;
}

}  // namespace

bool wantsProgressLine(const Console& console, uint64_t feedBytes) {
  return feedBytes >= kProgressMinBytes && console.errorIsTerminal();
}

size_t progressWidth(size_t columns) {
  // A character in the last column leaves some terminals (and every Windows
  // console) on the next line.
  constexpr size_t kAssumedColumns = 80;
  return (columns == 0 ? kAssumedColumns : columns) - 1;
}

std::string progressText(const progress::Snapshot& snapshot, double seconds, size_t width) {
  const uint64_t done = std::min(snapshot.done, snapshot.total);
  const std::string stage = snapshot.stage != nullptr ? snapshot.stage : "";
  const Unit unit = unitOf(static_cast<double>(snapshot.total));
  const std::string amounts = numberIn(static_cast<double>(done), unit) + " of " +
                              numberIn(static_cast<double>(snapshot.total), unit) + " " + unit.name;
  const uint64_t percent = snapshot.total == 0 ? 100 : done * 100 / snapshot.total;
  const std::string share = std::to_string(percent) + "%";
  std::string rate;
  // Too early for the rate to mean anything.
  if (seconds >= 0.1) {
    const double perSecond = static_cast<double>(done) / seconds;
    const Unit rateUnit = unitOf(perSecond);
    rate = ", " + numberIn(perSecond, rateUnit) + " " + rateUnit.name + "/s";
  }
  const std::string name(kPrefix);
  // Widest first; each drops what matters least of what is left.
  const std::string forms[] = {
      name + stage + " " + amounts + " (" + share + ")" + rate,
      name + stage + " " + amounts + " (" + share + ")",
      stage + " " + amounts + " (" + share + ")",
      stage + " " + share,
  };
  for (const std::string& form : forms) {
    if (form.size() <= width) return form;
  }
  return forms[3].substr(0, width);
}

ProgressLine::ProgressLine(Console& console) : console_(console) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: the run goes on without a progress line.
  }
}

ProgressLine::~ProgressLine() { stop(); }

void ProgressLine::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  erase();
}

Status ProgressLine::writeOut(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  erase();
  return console_.writeOut(bytes);
}

Status ProgressLine::writeErr(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  erase();
  return console_.writeErr(bytes);
}

void ProgressLine::run() {
  uint64_t serial = 0;
  auto stageStart = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    const progress::Snapshot snapshot = progress::snapshot();
    const auto now = std::chrono::steady_clock::now();
    if (snapshot.serial != serial) {
      serial = snapshot.serial;
      stageStart = now;
    }
    if (snapshot.stage != nullptr) {
      const double seconds = std::chrono::duration<double>(now - stageStart).count();
      // The terminal's width is asked each time: its window may be resized.
      draw(progressText(snapshot, seconds, progressWidth(console_.errorColumns())));
    }
    wake_.wait_for(lock, kRedraw, [this] { return stopping_; });
  }
}

void ProgressLine::draw(const std::string& text) {
  std::string line = "\r" + text;
  // Blanks over the end of a longer line drawn before, as far as the
  // terminal is wide now.
  const size_t over = std::min(shown_, progressWidth(console_.errorColumns()));
  if (text.size() < over) line.append(over - text.size(), ' ');
  // An interruption while the line is written blanks the wider of the two.
  console_.blankOnInterruption(std::max(line.size() - 1, shown_));
  (void)console_.writeErr(line);
  shown_ = line.size() - 1;
  console_.blankOnInterruption(shown_);
}

void ProgressLine::erase() {
  if (shown_ == 0) return;
  std::string blank = "\r";
  blank.append(std::min(shown_, progressWidth(console_.errorColumns())), ' ').push_back('\r');
  (void)console_.writeErr(blank);
  shown_ = 0;
  console_.blankOnInterruption(0);
}

}  // namespace vmfv::cli
