// The end of a run that runs out of memory.
//
// An allocation that fails would otherwise throw std::bad_alloc through
// code that does not expect it, or, on a thread of its own, end the process
// with the runtime's "terminate called ..." and an abort. Instead the first
// failed allocation anywhere prints one line of our own, the report that the
// run has set for this case, and ends the process with the status the run
// has set.
//
//   installOutOfMemoryHandler();                           // first thing in main
//   setOutOfMemoryReport("Error: out of memory\n", 3);     // as the run learns its style
//
// Allocators other than operator new (a C library's) call outOfMemory().
#pragma once

#include <string>

namespace vmfv {

// Makes a failed operator new call outOfMemory(), and keeps a reserve of
// memory that outOfMemory() gives back before it prints.
void installOutOfMemoryHandler();

// What outOfMemory() prints on standard output, and the exit status it ends
// the process with. Until the first call: "Error: out of memory\n" and 0.
void setOutOfMemoryReport(std::string text, int status);

// Prints the report set and ends the process at once, without unwinding
// (other threads may hold anything). A second thread that gets here waits
// for the first to end the process.
[[noreturn]] void outOfMemory();

}  // namespace vmfv
