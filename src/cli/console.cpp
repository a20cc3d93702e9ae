/*
 * Ties the abstract console to the process's own streams and implements the wrapper that remembers
 * a failed write. CheckedConsole forwards a write first, then passes the resulting status through
 * keep(), which may record it and hands it back.
 */
#include "cli/console.h"

#include "support/platform/interruption.h"
#include "support/platform/standard_streams.h"

namespace vmfv::cli {

namespace {

class StandardConsole final : public Console {
 public:
  Status writeOut(std::string_view bytes) override { return platform::writeStandardOutput(bytes); }
  Status writeErr(std::string_view bytes) override { return platform::writeStandardError(bytes); }
  bool errorIsTerminal() const override { return platform::standardErrorIsTerminal(); }
  size_t errorColumns() const override { return platform::standardErrorColumns(); }
  void blankOnInterruption(size_t columns) override { platform::blankOnInterruption(columns); }
};

}  // namespace

// The one shared instance is built on the first call; callers borrow it and must not delete it.
Console& standardConsole() {
  static StandardConsole console;
  return console;
}

Status CheckedConsole::writeOut(std::string_view bytes) { return keep(to_->writeOut(bytes), "standard output"); }

Status CheckedConsole::writeErr(std::string_view bytes) { return keep(to_->writeErr(bytes), "standard error"); }

Status CheckedConsole::keep(Status written, std::string_view stream) {
  // An empty failure_ doubles as "nothing failed yet", so later failures leave the first one in
  // place.
  if (!written.ok() && failure_.empty()) {
    failure_.append("Error writing to ").append(stream).append(": ").append(written.message());
  }
  return written;
}

}  // namespace vmfv::cli
