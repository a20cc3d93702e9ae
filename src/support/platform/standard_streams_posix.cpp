/*
 * Writes straight to the standard descriptors through one shared loop, and asks the terminal
 * behind standard error for its width.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "support/file_system.h"
#include "support/platform/standard_streams.h"

namespace vmfv::platform {

namespace {

Status writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // Interrupted before any byte was taken, so the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::failure(systemReason(errno));
    if (n == 0) return Status::failure("short write");
    // After 4096 of 10000 bytes, the next round offers the remaining 5904.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Status();
}

}  // namespace

Status writeStandardOutput(std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes); }
Status writeStandardError(std::string_view bytes) { return writeAll(STDERR_FILENO, bytes); }

// With the signal ignored, write fails with EPIPE instead, which writeAll returns as a failure.
void failWritesToClosedPipes() { ::signal(SIGPIPE, SIG_IGN); }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

size_t standardErrorColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace vmfv::platform
