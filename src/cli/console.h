// The two output streams of the program.
//
// Every piece of output is handed over whole and written out at once, without
// buffering, so that a console showing both streams shows the lines in the
// order they were produced. Tests substitute a Console that records the
// pieces and the stream each went to.
//
//   Console& console = standardConsole();
//   console.writeOut("The document is valid\n");
#pragma once

#include <string_view>

namespace vmfv::cli {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the bytes to standard output, all of them, before returning.
  virtual void writeOut(std::string_view bytes) = 0;
  // Writes the bytes to standard error, all of them, before returning.
  virtual void writeErr(std::string_view bytes) = 0;
  // Whether standard error shows a line rewritten in place (a terminal).
  virtual bool errorIsTerminal() const { return false; }
};

// The process's standard output and standard error. A failed write (a closed
// pipe, a full disk) is ignored: the run has no one left to tell.
Console& standardConsole();

}  // namespace vmfv::cli
