// One run of the tool: read the options, check the feed, write its formatted
// copy, validate it and print the report.
//
// The steps run in a fixed order and the first failure ends the run after one
// message; only a failed write of the formatted copy lets the run go on.
// Everything the run prints goes to standard output; standard error carries
// only the option parser's messages and option list. The validator and the
// file URL maker are handed in, so that the sequence can be tested with fakes
// and does not depend on the validation modules:
//
//   int status = runSequence(args, standardConsole(), localFileSystem(),
//                            [](std::string_view path) { return sources::fileUrlFromPath(path); },
//                            [&](std::string_view schema, std::string_view doc, const FileSystem& fs) {
//                              return report::formatReport(validator::validate(schema, doc, fs, ...)->outcome());
//                            });
//   return status;
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "feedcheck/syntax_check.h"
#include "support/file_system.h"

namespace vmfv::cli {

// Validates the document at documentSource against the schema at
// schemaSource (both URL texts), reading files through `fs`, and returns the
// whole report to print: the failure line, the valid line, or the count and
// the numbered list. `fs` is the run's file system, or one that answers
// reads of a feed that could be read only once from a kept copy. `checked` is
// what the syntax check learned about the feed file.
using ValidateFn = std::function<std::string(std::string_view schemaSource, std::string_view documentSource,
                                             const FileSystem& fs, const feedcheck::CheckedFeed& checked)>;

// The file URL of an absolute path ("file:///home/ann/feed.json").
using MakeFileUrl = std::function<std::string(std::string_view absolutePath)>;

// The values of the four options after parsing; empty texts count as not given.
struct Options {
  std::string feed;
  std::string schema;
  std::string output;
  bool version = false;
};

// Runs the whole command line: `args` are the arguments after the program's
// name. Returns the exit status the process must end with: 2 after a
// malformed command line, 0 otherwise (help, version, usage, every failure of
// the run and every validation verdict). Never ends the process itself.
int runSequence(std::span<const std::string> args, Console& console, const FileSystem& fs,
                const MakeFileUrl& makeFileUrl, const ValidateFn& validate);

}  // namespace vmfv::cli
