// The two output streams of the program.
//
// Every piece of output is handed over whole and written out at once, without
// buffering, so that a console showing both streams shows the lines in the
// order they were produced. Tests substitute a Console that records the
// pieces and the stream each went to.
//
// A write that does not go through whole returns its failure. The run writes
// through a CheckedConsole, which keeps the first failure so that the run
// can say so at its end: a report that never reached its reader must not
// end the process as though it had.
//
//   CheckedConsole out(standardConsole());
//   (void)out.writeOut("The document is valid\n");   // kept by `out` if it fails
//   if (!out.failure().empty()) ...;
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "support/status.h"

namespace vmfv::cli {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes to standard output, all of them, before returning. A
  // failure carries the reason alone ("no space left on device").
  virtual Status writeOut(std::string_view bytes) = 0;
  // Writes the bytes to standard error, all of them, before returning.
  virtual Status writeErr(std::string_view bytes) = 0;
  // Whether standard error shows a line rewritten in place (a terminal).
  virtual bool errorIsTerminal() const { return false; }
  // The width of that terminal in columns now; 0 when it does not say.
  virtual size_t errorColumns() const { return 0; }
  // While a line of `columns` columns stands on standard error's terminal,
  // an interruption of the process (Ctrl+C) blanks it before the process
  // ends; 0: none stands there.
  virtual void blankOnInterruption(size_t columns) { (void)columns; }
};

// The process's standard output and standard error.
Console& standardConsole();

// Passes every write on to another console and keeps the first that failed.
// Those who write through it may drop the results: its failure() holds what
// matters.
class CheckedConsole final : public Console {
 public:
  explicit CheckedConsole(Console& to) : to_(&to) {}

  // Later writes go to `to` (the progress line drawn over the same streams),
  // which must outlive them.
  void passTo(Console& to) { to_ = &to; }

  Status writeOut(std::string_view bytes) override;
  Status writeErr(std::string_view bytes) override;
  bool errorIsTerminal() const override { return to_->errorIsTerminal(); }
  size_t errorColumns() const override { return to_->errorColumns(); }
  void blankOnInterruption(size_t columns) override { to_->blankOnInterruption(columns); }

  // One line without '\n' for the first failed write, "Error writing to
  // standard output: REASON" (or "standard error"); empty while every
  // write went through.
  const std::string& failure() const { return failure_; }

 private:
  Status keep(Status written, std::string_view stream);

  Console* to_;
  std::string failure_;
};

}  // namespace vmfv::cli
