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
#include "report/catalogue.h"
#include "report/run_report.h"
#include "uri/file_url.h"
#include "validation/compiler/compile.h"
#include "validation/sources/loader.h"
#include "validation/validator/validator.h"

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

// The feed as the run holds it from the syntax check to the walk.
struct Feed {
  Bytes bytes;                   // empty once a formatted copy has let them go
  bool letGo = false;            // the copy let the bytes go (see checkAndCopyFeed)
  feedcheck::CheckedFeed checked;
};

// Steps from reading the feed to writing its formatted copy. Returns false
// when the run must end; otherwise `feed` holds the bytes that passed the
// check, for the walk, unless the copy let them go.
bool checkAndCopyFeed(Run& run, const std::string& absoluteFeed, const FileSystem& fs, Feed& feed) {
  const Options& options = run.options;
  Result<Bytes> mapped = fs.mapFile(absoluteFeed);
  if (!mapped.ok()) {
    run.fail(lineFailure(Stage::kRead, line("Error reading JSON file '", absoluteFeed, "': ", mapped.message(), "\n")));
    return false;
  }
  feed.bytes = std::move(mapped.value());
  const Bytes& bytes = feed.bytes;
  feedcheck::CheckedFeed& checked = feed.checked;
  const std::string_view text = bytes.view();
  run.feedSize = text.size();
  progress::beginStage("checking syntax", text.size());
  if (wantsProgressLine(run.console, text.size())) run.startProgress();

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
    failure.text = feedcheck::describeFeedFault(*fault, text, absoluteFeed);
    if (fault->kind == feedcheck::FeedFault::Kind::kOther) {
      failure.message = failure.text.substr(0, failure.text.size() - 1);
    } else {
      // The other styles point at the byte itself, where an editor's cursor
      // should land; the text report's numbers lie one or two bytes on.
      failure.message = feedcheck::faultMessage(*fault);
      failure.position = locateOffset(text, fault->place);
      failure.excerpt = feedcheck::faultExcerpt(*fault, text);
    }
    run.fail(failure);
    return false;
  }
  checked.stamp = bytes.stamp();
  // The check's windows end near the end of the text, where the walk
  // arrives last: their pages go back now rather than stay for the whole
  // walk (they are read again from the file when the walk comes there).
  bytes.release(0, bytes.size());

  // Without an output path the copy would be dropped, and re-indenting a text
  // that passed the syntax check cannot fail (both follow one grammar), so
  // building it would change nothing the user sees: skip it.
  if (options.output.empty()) return true;

  // The copy streams into a new file beside the output, which replaces it
  // only once whole. The feed's bytes go with it: the copy may replace the
  // feed file itself (or write it in place), which Windows refuses while a
  // mapping of it is open; the walk then reads the file as it is after.
  progress::beginStage("writing copy", text.size());
  run.setOutOfMemoryStage(Stage::kCopy);
  feed.letGo = true;
  feedcheck::WriteOutcome written = feedcheck::writeFormattedCopy(fs, options.output, std::move(feed.bytes));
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

// The report of a validation that could not walk the feed; `place`, when
// known, is where the fault stands in a schema document.
report::Outcome failedOutcome(std::string text, const FailurePlace* place = nullptr) {
  report::Outcome outcome;
  outcome.failed = true;
  outcome.failure = std::move(text);
  if (place != nullptr) outcome.failurePlace = *place;
  return outcome;
}

// Compiles the schema, then walks the feed's bytes against it, and returns
// the report to print. A faulty schema leaves the feed unwalked.
std::string validateFeed(Run& run, const std::string& schemaSource, const std::string& absoluteFeed,
                         const FileSystem& fs, sources::HttpClient& http, Feed& feed) {
  const sources::SourceLoader loader(fs, http, report::httpBadStatusText);
  Result<std::unique_ptr<compiler::CompiledSchema>> schema = compiler::compileSchema(schemaSource, loader);
  if (!schema.ok()) return run.report.validated(failedOutcome(schema.message(), schema.place()), nullptr);

  // The bytes that passed the check are walked as they are. After a copy
  // that let them go, the file is read as it is now: still the checked text
  // when its stamp says so, otherwise (the copy replaced the feed itself)
  // read for its grammar once more.
  bool checked = true;
  if (feed.letGo) {
    Result<Bytes> again = fs.mapFile(absoluteFeed);
    if (!again.ok()) return run.report.validated(failedOutcome(again.message()), nullptr);
    feed.bytes = std::move(again.value());
    checked = feed.checked.stamp.has_value() && feed.bytes.stamp() == feed.checked.stamp;
  }
  validator::Ceilings ceilings;
  // A smaller maximum of the user's stops the walk the way the built-in
  // ceiling does; a larger one leaves the ceiling in place.
  const auto maxErrors = static_cast<uint64_t>(run.options.maxErrors);
  if (maxErrors > 0 && maxErrors < ceilings.violations) ceilings.violations = static_cast<size_t>(maxErrors);
  const validator::DocumentText document{feed.bytes, absoluteFeed, checked, &feed.checked.marks};
  const std::unique_ptr<validator::Validation> validation =
      validator::validateDocument(*schema.value(), document, ceilings);
  const report::Outcome& outcome = validation->outcome();
  return run.report.validated(outcome, outcome.failed ? nullptr : &feed.bytes);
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
               sources::HttpClient& http) {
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
    schemaSource = uri::fileUrlFromPath(absoluteSchema.value(), fs.pathStyle());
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

  Feed feed;
  if (!checkAndCopyFeed(run, absoluteFeed.value(), feedFs, feed)) return runStatus(options, report);

  progress::beginStage("validating", run.feedSize);
  run.setOutOfMemoryStage(Stage::kValidation);
  std::string text = validateFeed(run, schemaSource, absoluteFeed.value(), feedFs, http, feed);
  run.stopProgress();
  run.print(text);
  return runStatus(options, report);
}

}  // namespace

int runSequence(std::span<const std::string> args, Console& console, const FileSystem& fs,
                sources::HttpClient& http) {
  CheckedConsole out(console);
  const int status = runChecked(args, console, out, fs, http);
  if (out.failure().empty()) return status;
  // Whatever the run found, its reader did not get it: that is a failure,
  // with or without -exit-status. Standard error may be the stream that
  // failed; then nothing more can be said.
  (void)console.writeErr(out.failure() + "\n");
  return kExitNotWritten;
}

}  // namespace vmfv::cli
