// One run of the tool: read the options, check the feed, write its formatted
// copy, validate it and print the report.
//
// The steps run in a fixed order and the first failure ends the run after one
// message; only a failed write of the formatted copy lets the run go on.
// Everything the run prints goes to standard output; standard error carries
// only the option parser's messages and option list, on a terminal the
// progress line of a large feed, and the line that says that the output
// could not be written. The feed is mapped once: the syntax check, the copy
// and the walk read the same bytes, and the walk takes from the check where
// the elements of large arrays begin. The file system and the HTTP client
// are handed in, so that the sequence can be tested with fakes:
//
//   std::unique_ptr<sources::HttpClient> http = sources::makeCurlHttpClient();
//   return runSequence(args, standardConsole(), localFileSystem(), *http);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "support/file_system.h"
#include "validation/sources/http_client.h"

namespace vmfv::cli {

// The values of the options after parsing; empty texts count as not given.
struct Options {
  std::string feed;
  std::string schema;
  std::string output;
  bool version = false;
  std::string report = "text";  // text, lines, summary, json, github or junit
  int64_t maxErrors = 0;        // 0: all
  bool exitStatus = false;
};

// The exit statuses of a run with -exit-status; without it every run that
// got past the option parser ends with 0.
inline constexpr int kExitValid = 0;
inline constexpr int kExitNotValid = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotChecked = 3;
// A report, banner, usage text or message that could not be written whole
// ends every run with this status, -exit-status or not: without it a run
// ends with 0 whatever it found, which must never hide that the reader got
// nothing, or half. The status of a run that could not check the feed, since
// the reader learns as little.
inline constexpr int kExitNotWritten = kExitNotChecked;

// Runs the whole command line: `args` are the arguments after the program's
// name. Returns the exit status the process must end with: 2 after a
// malformed command line; 0 for a help request and the version; otherwise 0,
// or with -exit-status the status of what the run found: 0 valid, 1 not
// valid (also when the walk stopped at -max-errors), 3 not checked (a path,
// the feed, the schema or the document could not be resolved, read, parsed
// or loaded, or the formatted copy could not be written), 2 for a command
// line without a feed. Whatever the run found, when a write to either stream
// failed or stopped short (a full disk, a closed pipe), it ends with one
// line on standard error, "Error writing to standard output: REASON", and
// returns kExitNotWritten. Never ends the process itself.
int runSequence(std::span<const std::string> args, Console& console, const FileSystem& fs,
                sources::HttpClient& http);

}  // namespace vmfv::cli
