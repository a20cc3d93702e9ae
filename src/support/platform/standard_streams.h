// Standard output and standard error, written whole and at once.
//
// The bytes go out exactly as given: no buffering, so that a console showing
// both streams shows the pieces in the order written, and no translation of
// line ends, so that every line ends in a line feed on every system. On a
// Windows console window, which shows UTF-16 text, the UTF-8 bytes are turned
// into UTF-16 and written with the console's own call, so that letters beyond
// ASCII show right whatever the console's code page; a pipe or a file gets
// the bytes themselves.
//
//   platform::writeStandardOutput("The document is valid\n");
#pragma once

#include <string_view>

namespace vmfv::platform {

// Each writes all bytes before returning. A failed write (a closed pipe, a
// full disk) is dropped: the run has no one left to tell.
void writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);

// Whether standard error is a terminal (a console window on Windows) rather
// than a file or a pipe: only a terminal shows a line rewritten in place.
bool standardErrorIsTerminal();

}  // namespace vmfv::platform
