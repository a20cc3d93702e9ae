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
//   Status written = platform::writeStandardOutput("The document is valid\n");
#pragma once

#include <cstddef>
#include <string_view>

#include "support/status.h"

namespace vmfv::platform {

// Each writes all bytes before returning, trying again after a partial
// write. When the stream takes no more (a closed pipe, a full disk, a file
// size limit), the failure is the system's reason ("no space left on
// device"), or "short write" when the system took nothing and gave none;
// what went out before it stays written.
Status writeStandardOutput(std::string_view bytes);
Status writeStandardError(std::string_view bytes);

// Makes a write to a pipe whose reader has gone fail with "broken pipe"
// rather than end the process at once (SIGPIPE on POSIX systems), so that
// the run can tell that its output was lost and end with a status of its
// own. Called once, first thing, before any other thread runs.
void failWritesToClosedPipes();

// Whether standard error is a terminal (a console window on Windows) rather
// than a file or a pipe: only a terminal shows a line rewritten in place.
bool standardErrorIsTerminal();

// How many columns the terminal (console window) that standard error shows
// has now; 0 when it is not a terminal or does not say. Asked anew each
// time: the user may resize the window.
size_t standardErrorColumns();

}  // namespace vmfv::platform
