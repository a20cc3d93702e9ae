#include "cli/run.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/usage.h"
#include "feedcheck/formatted_copy.h"
#include "feedcheck/syntax_check.h"
#include "support/build_config.h"
#include "support/out_of_memory.h"
#include "support/progress.h"
#include "support/text_position.h"

namespace vmfv::cli {

namespace {

using report::RunFailure;
using report::Stage;

// Concatenates pieces into one line so that each message leaves in one write.
template <class... Pieces>
std::string line(const Pieces&... pieces) {
  std::string text;
  (text.append(pieces), ...);
  return text;
}

// A failure whose report is one line: `text` ends in '\n', and the other
// styles show it without.
RunFailure lineFailure(Stage stage, std::string text) {
  RunFailure failure;
  failure.stage = stage;
  failure.message = text.substr(0, text.size() - 1);
  failure.text = std::move(text);
  return failure;
}

// What one run holds between its steps.
struct Run {
  const Options& options;
  Console& console;      // the process's streams, on which the progress line draws
  CheckedConsole& out;   // every line the run prints goes through here
  report::RunReport& report;
  // On a terminal, for a large feed, from the syntax check to the report.
  std::optional<ProgressLine> progress;
  uint64_t feedSize = 0;

  Run(const Options& o, Console& c, CheckedConsole& checked, report::RunReport& r)
      : options(o), console(c), out(checked), report(r) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { stopProgress(); }

  // Lines printed while the progress line shows go through it, so that it
  // is erased first.
  void startProgress() {
    progress.emplace(console);
    out.passTo(*progress);
  }
  void stopProgress() {
    if (!progress) return;
    progress->stop();
    out.passTo(console);
  }

  // `out` keeps a failed write; the run goes on to its end either way.
  void print(std::string_view text) { (void)out.writeOut(text); }

  // Prints the report of a failure that ends the run.
  void fail(const RunFailure& failure) {
    stopProgress();
    print(report.failed(failure));
  }

  // What the run prints should memory run out from now on: a failure of
  // `stage` in the run's style, as far as the report has come.
  void setOutOfMemoryStage(Stage stage) const {
    report::RunReport sofar = report;
    setOutOfMemoryReport(sofar.failed(lineFailure(stage, "Error: out of memory\n")),
                         options.exitStatus ? kExitNotChecked : 0);
  }
};

// Steps from reading the feed to writing its formatted copy. The feed text
// lives only here, so it is freed before validation reads the file again and
// the run's memory stays a small multiple of the feed. Returns false when the
// run must end.
bool checkAndCopyFeed(Run& run, const std::string& absoluteFeed, const FileSystem& fs,
                      feedcheck::CheckedFeed& checked) {
  const Options& options = run.options;
  Result<Bytes> text = fs.mapFile(absoluteFeed);
  if (!text.ok()) {
    run.fail(lineFailure(Stage::kRead, line("Error reading JSON file '", absoluteFeed, "': ", text.message(), "\n")));
    return false;
  }
  const Bytes& bytes = text.value();
  std::string_view feed = bytes.view();
  run.feedSize = feed.size();
  progress::beginStage("checking syntax", feed.size());
  if (wantsProgressLine(run.console, feed.size())) run.startProgress();

  // A feed cut short while it is read shows zeros where its bytes were: what
  // the check found there says nothing about the feed.
  const std::string changedLine = line("Error reading JSON file '", absoluteFeed, "': read ", absoluteFeed,
                                       ": the file changed while it was being read\n");
  auto changed = [&] {
    if (!bytes.damaged()) return false;
    run.fail(lineFailure(Stage::kRead, changedLine));
    return true;
  };

  std::optional<feedcheck::FeedFault> fault = feedcheck::checkFeedSyntax(bytes, &checked.marks);
  if (changed()) return false;
  if (fault) {
    RunFailure failure;
    failure.stage = Stage::kSyntax;
    failure.text = feedcheck::describeFeedFault(*fault, feed, absoluteFeed);
    if (fault->kind == feedcheck::FeedFault::Kind::kOther) {
      failure.message = failure.text.substr(0, failure.text.size() - 1);
    } else {
      // The other styles point at the byte itself, where an editor's cursor
      // should land; the text report's numbers lie one or two bytes on.
      failure.message = feedcheck::faultMessage(*fault);
      failure.position = locateOffset(feed, fault->place);
      failure.excerpt = feedcheck::faultExcerpt(*fault, feed);
    }
    run.fail(failure);
    return false;
  }
  checked.stamp = bytes.stamp();

  // Without an output path the copy would be dropped, and re-indenting a text
  // that passed the syntax check cannot fail (both follow one grammar), so
  // building it would change nothing the user sees: skip it.
  if (options.output.empty()) return true;

  // The copy streams into a new file beside the output, which replaces it
  // only once whole. The feed's bytes go with it: the copy may replace the
  // feed file itself, which Windows refuses while a mapping of it is open.
  progress::beginStage("writing copy", feed.size());
  run.setOutOfMemoryStage(Stage::kCopy);
  feedcheck::WriteOutcome written =
      feedcheck::writeFormattedCopy(fs, options.output, std::move(text.value()));
  switch (written.step) {
    case feedcheck::WriteStep::kDone:
      break;
    case feedcheck::WriteStep::kFormatFailed:
      run.fail(lineFailure(Stage::kCopy,
                           line("Error formatting JSON from '", absoluteFeed, "': ", written.message, "\n")));
      return false;
    case feedcheck::WriteStep::kFeedChanged:
      run.fail(lineFailure(Stage::kRead, changedLine));
      return false;
    case feedcheck::WriteStep::kDirectoryFailed:
      run.fail(lineFailure(Stage::kCopy, line("Error creating output directory: ", written.message, "\n")));
      return false;
    case feedcheck::WriteStep::kFileFailed: {
      // The copy is a convenience: the feed itself can still be validated.
      const std::string now = run.report.copyFailed(lineFailure(
          Stage::kCopy, line("Error writing formatted JSON to '", options.output, "': ", written.message, "\n")));
      if (!now.empty()) run.print(now);
      break;
    }
  }
  return true;
}

// The status of a run that got past the option parser.
int runStatus(const Options& options, const report::RunReport& report) {
  if (!options.exitStatus) return 0;
  switch (report.verdict()) {
    case report::Verdict::kValid: return kExitValid;
    case report::Verdict::kNotValid: return kExitNotValid;
    case report::Verdict::kFailed: return kExitNotChecked;
  }
  return kExitNotChecked;
}

// The run, writing through `out`, which passes the writes on to `console`.
int runChecked(std::span<const std::string> args, Console& console, CheckedConsole& out, const FileSystem& fs,
               const MakeFileUrl& makeFileUrl, const ValidateFn& validate) {
  Options options;
  FlagSet flags(out);
  flags.defineText("feed", &options.feed, "Path to the JSON feed file to validate");
  flags.defineText("schema", &options.schema,
                   "Path to local JSON schema file (optional, uses remote schema if not provided)");
  flags.defineText("output", &options.output,
                   "Path to save formatted/unminified JSON output (optional)");
  flags.defineBool("version", &options.version, "Show version information");
  flags.defineChoice("report", &options.report, {"text", "lines", "summary", "json", "github", "junit"}, "text",
                     "Report style: text, lines, summary, json, github or junit");
  flags.defineInt("max-errors", &options.maxErrors, "Stop after this many violations (0 lists all)", 0);
  flags.defineBool("exit-status", &options.exitStatus,
                   "Exit with status 1 when the feed is not valid, 3 when it could not be checked");
  flags.setUsage([&] { printUsage(out, flags); });

  ParseOutcome parsed = flags.parse(args);
  if (parsed != ParseOutcome::kContinue) return exitStatus(parsed);

  if (options.version) {
    printBanner(out);
    return 0;
  }
  if (options.feed.empty()) {
    printUsage(out, flags);
    return options.exitStatus ? kExitUsage : 0;
  }

  report::RunReport report(report::styleNamed(options.report).value_or(report::Style::kText), options.feed);
  Run run(options, console, out, report);
  run.setOutOfMemoryStage(Stage::kRead);

  Result<std::string> absoluteFeed = fs.makeAbsolute(options.feed);
  if (!absoluteFeed.ok()) {
    run.fail(lineFailure(Stage::kRead, line("Error resolving feed file path '", options.feed,
                                            "': ", absoluteFeed.message(), "\n")));
    return runStatus(options, report);
  }

  // The schema file is not opened here: the validator loads it and reports a
  // missing or unreadable schema itself.
  std::string schemaSource = kDefaultSchemaLocation;
  if (!options.schema.empty()) {
    Result<std::string> absoluteSchema = fs.makeAbsolute(options.schema);
    if (!absoluteSchema.ok()) {
      run.fail(lineFailure(Stage::kValidation, line("Error resolving schema file path '", options.schema,
                                                    "': ", absoluteSchema.message(), "\n")));
      return runStatus(options, report);
    }
    schemaSource = makeFileUrl(absoluteSchema.value());
    report.nameSchema(absoluteSchema.value(), options.schema);
  }

  // The feed is read twice, by the syntax check and by the validator; a pipe
  // or a process substitution gives its bytes only to the first read, so
  // such a feed is kept in a temporary copy that both read. Its grammar is
  // followed as it arrives: a fault ends the draining there, and the check
  // below reports it from what was kept (a stream of zeros or of `yes` is
  // not drained until the disk is full).
  feedcheck::ArrivingFeedCheck arriving;
  Result<std::unique_ptr<FileSystem>> kept =
      fs.keepStreamCopy(absoluteFeed.value(), [&arriving](const Bytes& soFar) { return arriving.look(soFar); });
  if (!kept.ok()) {
    run.fail(lineFailure(Stage::kRead,
                         line("Error reading JSON file '", absoluteFeed.value(), "': ", kept.message(), "\n")));
    return runStatus(options, report);
  }
  const FileSystem& feedFs = kept.value() != nullptr ? *kept.value() : fs;

  feedcheck::CheckedFeed checked;
  if (!checkAndCopyFeed(run, absoluteFeed.value(), feedFs, checked)) return runStatus(options, report);

  const std::string documentSource = makeFileUrl(absoluteFeed.value());
  progress::beginStage("validating", run.feedSize);
  run.setOutOfMemoryStage(Stage::kValidation);
  std::string text = validate(ValidateRequest{schemaSource, documentSource, feedFs, checked,
                                              static_cast<size_t>(options.maxErrors), report});
  run.stopProgress();
  run.print(text);
  return runStatus(options, report);
}

}  // namespace

int runSequence(std::span<const std::string> args, Console& console, const FileSystem& fs,
                const MakeFileUrl& makeFileUrl, const ValidateFn& validate) {
  CheckedConsole out(console);
  const int status = runChecked(args, console, out, fs, makeFileUrl, validate);
  if (out.failure().empty()) return status;
  // Whatever the run found, its reader did not get it: that is a failure,
  // with or without -exit-status. Standard error may be the stream that
  // failed; then nothing more can be said.
  (void)console.writeErr(out.failure() + "\n");
  return kExitNotWritten;
}

}  // namespace vmfv::cli
