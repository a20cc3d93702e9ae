// What a terminal is left showing when a run is cut short.
//
// The progress line is no output of the run: when the user interrupts the
// program (Ctrl+C) or the system asks it to end (SIGTERM; on Windows, the
// console window being closed), the line is blanked, and the process then
// ends the way it would have without this: by the same signal, so that a
// shell sees the status it expects (130 for Ctrl+C), or by the console's
// own handling on Windows.
//
//   platform::blankOnInterruption(72);  // a line of 72 columns stands on standard error
//   ...
//   platform::blankOnInterruption(0);   // nothing stands there any more
#pragma once

#include <cstddef>

namespace vmfv::platform {

// From now on, an interruption writes "\r", `columns` blanks and "\r" to
// standard error before the process ends; 0 writes nothing. The first call
// with columns above 0 takes over the interruptions that end the process,
// and leaves alone those that the process was started to ignore (as a
// program started in the background of a shell is); after the blanking,
// each goes on to the action it had before (another part's handler, or the
// system's). Safe to call from any thread, at any time.
void blankOnInterruption(size_t columns);

// Writes that blanking now, when a line stands: for a process that is about
// to end without an interruption and without the line's owner (one that
// runs out of memory), so that its last words stand on a clean line. Safe
// where a signal handler is.
void blankStandingLine();

}  // namespace vmfv::platform
