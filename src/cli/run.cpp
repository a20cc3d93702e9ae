#include "cli/run.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/options.h"
#include "cli/usage.h"
#include "feedcheck/formatted_copy.h"
#include "feedcheck/syntax_check.h"
#include "support/build_config.h"

namespace vmfv::cli {

namespace {

// Concatenates pieces into one line so that each message leaves in one write.
template <class... Pieces>
std::string line(const Pieces&... pieces) {
  std::string text;
  (text.append(pieces), ...);
  return text;
}

// Steps from reading the feed to writing its formatted copy. The feed text
// lives only here, so it is freed before validation reads the file again and
// the run's memory stays a small multiple of the feed. Returns false when the
// run must end.
bool checkAndCopyFeed(const Options& options, const std::string& absoluteFeed, Console& console,
                      const FileSystem& fs, feedcheck::CheckedFeed& checked) {
  Result<Bytes> text = fs.mapFile(absoluteFeed);
  if (!text.ok()) {
    console.writeOut(line("Error reading JSON file '", absoluteFeed, "': ", text.message(), "\n"));
    return false;
  }
  const Bytes& bytes = text.value();
  std::string_view feed = bytes.view();
  // A feed cut short while it is read shows zeros where its bytes were: what
  // the check found there says nothing about the feed.
  const std::string changedLine = line("Error reading JSON file '", absoluteFeed, "': read ", absoluteFeed,
                                       ": the file changed while it was being read\n");
  auto changed = [&] {
    if (!bytes.damaged()) return false;
    console.writeOut(changedLine);
    return true;
  };

  std::optional<feedcheck::FeedFault> fault = feedcheck::checkFeedSyntax(bytes, &checked.marks);
  if (changed()) return false;
  if (fault) {
    console.writeOut(feedcheck::describeFeedFault(*fault, feed, absoluteFeed));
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
  feedcheck::WriteOutcome written =
      feedcheck::writeFormattedCopy(fs, options.output, std::move(text.value()));
  switch (written.step) {
    case feedcheck::WriteStep::kDone:
      break;
    case feedcheck::WriteStep::kFormatFailed:
      console.writeOut(line("Error formatting JSON from '", absoluteFeed, "': ", written.message, "\n"));
      return false;
    case feedcheck::WriteStep::kFeedChanged:
      console.writeOut(changedLine);
      return false;
    case feedcheck::WriteStep::kDirectoryFailed:
      console.writeOut(line("Error creating output directory: ", written.message, "\n"));
      return false;
    case feedcheck::WriteStep::kFileFailed:
      // The copy is a convenience: the feed itself can still be validated.
      console.writeOut(line("Error writing formatted JSON to '", options.output,
                            "': ", written.message, "\n"));
      break;
  }
  return true;
}

}  // namespace

int runSequence(std::span<const std::string> args, Console& console, const FileSystem& fs,
                const MakeFileUrl& makeFileUrl, const ValidateFn& validate) {
  Options options;
  FlagSet flags(console);
  flags.defineText("feed", &options.feed, "Path to the JSON feed file to validate");
  flags.defineText("schema", &options.schema,
                   "Path to local JSON schema file (optional, uses remote schema if not provided)");
  flags.defineText("output", &options.output,
                   "Path to save formatted/unminified JSON output (optional)");
  flags.defineBool("version", &options.version, "Show version information");
  flags.setUsage([&] { printUsage(console, flags); });

  ParseOutcome parsed = flags.parse(args);
  if (parsed != ParseOutcome::kContinue) return exitStatus(parsed);

  if (options.version) {
    printBanner(console);
    return 0;
  }
  if (options.feed.empty()) {
    printUsage(console, flags);
    return 0;
  }

  Result<std::string> absoluteFeed = fs.makeAbsolute(options.feed);
  if (!absoluteFeed.ok()) {
    console.writeOut(line("Error resolving feed file path '", options.feed,
                          "': ", absoluteFeed.message(), "\n"));
    return 0;
  }

  // The schema file is not opened here: the validator loads it and reports a
  // missing or unreadable schema itself.
  std::string schemaSource = kDefaultSchemaLocation;
  if (!options.schema.empty()) {
    Result<std::string> absoluteSchema = fs.makeAbsolute(options.schema);
    if (!absoluteSchema.ok()) {
      console.writeOut(line("Error resolving schema file path '", options.schema,
                            "': ", absoluteSchema.message(), "\n"));
      return 0;
    }
    schemaSource = makeFileUrl(absoluteSchema.value());
  }

  // The feed is read twice, by the syntax check and by the validator; a pipe
  // or a process substitution gives its bytes only to the first read, so
  // such a feed is kept in a temporary copy that both read.
  Result<std::unique_ptr<FileSystem>> kept = fs.keepStreamCopy(absoluteFeed.value());
  if (!kept.ok()) {
    console.writeOut(line("Error reading JSON file '", absoluteFeed.value(), "': ", kept.message(), "\n"));
    return 0;
  }
  const FileSystem& feedFs = kept.value() != nullptr ? *kept.value() : fs;

  feedcheck::CheckedFeed checked;
  if (!checkAndCopyFeed(options, absoluteFeed.value(), console, feedFs, checked)) return 0;

  console.writeOut(validate(schemaSource, makeFileUrl(absoluteFeed.value()), feedFs, checked));
  return 0;
}

}  // namespace vmfv::cli
