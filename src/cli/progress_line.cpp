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

// "412.0 MiB": one decimal, in the largest binary unit that keeps the
// number at least 1.
std::string byteText(double bytes) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < kUnits.size()) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  }
  return text;
}

}  // namespace

bool wantsProgressLine(const Console& console, uint64_t feedBytes) {
  return feedBytes >= kProgressMinBytes && console.errorIsTerminal();
}

std::string progressText(const progress::Snapshot& snapshot, double seconds) {
  const uint64_t done = std::min(snapshot.done, snapshot.total);
  std::string text = snapshot.stage != nullptr ? snapshot.stage : "";
  text.append(" ").append(byteText(static_cast<double>(done)));
  text.append(" of ").append(byteText(static_cast<double>(snapshot.total)));
  const uint64_t percent = snapshot.total == 0 ? 100 : done * 100 / snapshot.total;
  text.append(" (").append(std::to_string(percent)).append("%)");
  // Too early for the rate to mean anything.
  if (seconds >= 0.1) text.append(", ").append(byteText(static_cast<double>(done) / seconds)).append("/s");
  return text;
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
      std::string line = "\r";
      line.append(kPrefix).append(progressText(snapshot, seconds));
      // Blanks over the end of a longer line drawn before.
      if (line.size() - 1 < shown_) line.append(shown_ - (line.size() - 1), ' ');
      (void)console_.writeErr(line);
      shown_ = line.size() - 1;
    }
    wake_.wait_for(lock, kRedraw, [this] { return stopping_; });
  }
}

void ProgressLine::erase() {
  if (shown_ == 0) return;
  std::string blank = "\r";
  blank.append(shown_, ' ').push_back('\r');
  (void)console_.writeErr(blank);
  shown_ = 0;
}

}  // namespace vmfv::cli
