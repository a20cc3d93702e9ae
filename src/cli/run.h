// One run of the tool: read the options, check the feed, write its formatted
// copy, validate it and print the report.
//
// The steps run in a fixed order and the first failure ends the run after one
// message; only a failed write of the formatted copy lets the run go on.
// Everything the run prints goes to standard output; standard error carries
// only the option parser's messages and option list, on a terminal the
// progress line of a large feed, and the line that says that the output
// could not be written. The validator and the file URL maker are
// handed in, so that the sequence can be tested with fakes and does not
// depend on the validation modules:
//
//   int status = runSequence(args, standardConsole(), localFileSystem(),
//                            [](std::string_view path) { return uri::fileUrlFromPath(path); },
//                            [&](const ValidateRequest& r) {
//                              auto v = validator::validate(r.schemaSource, r.documentSource, r.fs, ...);
//                              return r.report.validated(v->outcome(), v->documentText());
//                            });
//   return status;
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "feedcheck/syntax_check.h"
#include "support/file_system.h"
#include "report/run_report.h"

namespace vmfv::cli {

// What the validator is handed: validate the document at documentSource
// against the schema at schemaSource (both URL texts), reading files through
// `fs` (the run's file system, or one that answers reads of a feed that
// could be read only once from a kept copy). `checked` is what the syntax
// check learned about the feed file; `maxViolations`, when above 0, is where
// the walk stops recording. The report is made by `report`.
struct ValidateRequest {
  std::string_view schemaSource;
  std::string_view documentSource;
  const FileSystem& fs;
  const feedcheck::CheckedFeed& checked;
  size_t maxViolations = 0;
  report::RunReport& report;
};

// Validates and returns the whole report to print (RunReport::validated).
using ValidateFn = std::function<std::string(const ValidateRequest& request)>;

// The file URL of an absolute path ("file:///home/ann/feed.json").
using MakeFileUrl = std::function<std::string(std::string_view absolutePath)>;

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
                const MakeFileUrl& makeFileUrl, const ValidateFn& validate);

}  // namespace vmfv::cli
