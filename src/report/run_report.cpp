/*
 * Turns the end of a run into the text to print, in one of six styles, and keeps the verdict
 * beside it. A failure goes through render(); a validator's outcome goes through validated(),
 * which settles the verdict, cuts the list of violations to the byte limit, finds their places and
 * hands them to the writer of the style. The verdict comes from the whole result, so a shortened
 * list does not alter it. A failed copy is remembered across the calls: copyFailed() has to come
 * before validated() for the json and junit documents to include it, and nameSchema() before it
 * for a schema fault to show the typed name.
 */
#include "report/run_report.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "report/internal/json_report.h"
#include "report/internal/json_text.h"
#include "report/internal/junit_report.h"
#include "report/internal/one_line.h"
#include "report/internal/summary.h"
#include "report/internal/workflow_commands.h"

namespace vmfv::report {
namespace {

// styleNamed() searches this table, so a style without an entry here cannot be chosen by name.
constexpr std::array<std::pair<std::string_view, Style>, 6> kStyles = {{{"text", Style::kText},
                                                                         {"lines", Style::kLines},
                                                                         {"summary", Style::kSummary},
                                                                         {"json", Style::kJson},
                                                                         {"github", Style::kGithub},
                                                                         {"junit", Style::kJunit}}};

using internal::appendOnOneLine;

// "PATH:LINE:COLUMN: " where the place is known, "PATH: " otherwise.
void appendPlace(std::string& out, std::string_view path, const TextPosition& at) {
  appendOnOneLine(out, path);
  if (at.known()) {
    out.push_back(':');
    out.append(std::to_string(at.line)).push_back(':');
    out.append(std::to_string(at.column));
  }
  out.append(": ");
}

// Gives one position per error, in the order of the errors, because the writers pair positions[i]
// with errors[i]. Without a document the list still has full length, filled with default
// positions, so that indexing stays valid.
std::vector<TextPosition> placeErrors(const std::vector<ResultError>& errors, const Bytes* document) {
  if (document == nullptr) return std::vector<TextPosition>(errors.size());
  std::vector<int64_t> offsets;
  offsets.reserve(errors.size());
  for (const ResultError& error : errors) offsets.push_back(error.offset);
  return locateOffsets(*document, offsets);
}

// Needs `positions` at least as long as the list of errors. Each description is rendered here, so
// the texts that the details view must still be alive.
std::string linesText(std::string_view path, const ValidationResult& result,
                      const std::vector<TextPosition>& positions) {
  const std::vector<ResultError>& errors = result.errors();
  std::string out;
  for (size_t i = 0; i < errors.size(); ++i) {
    appendPlace(out, path, positions[i]);
    appendOnOneLine(out, errors[i].field);
    out.append(": ");
    appendOnOneLine(out, errors[i].description());
    out.push_back('\n');
  }
  // The closing line is about the list as a whole, so it gets a default position and starts with
  // the path alone.
  if (const std::optional<size_t> ceiling = result.stoppedAt()) {
    appendPlace(out, path, TextPosition{});
    out.append("more than ").append(std::to_string(*ceiling)).append(" errors; only the first ");
    out.append(std::to_string(errors.size())).append(" are listed\n");
  }
  return out;
}

// What listing one violation adds to a report of the style, at the most, and
// without rendering it: escapes can make a text four times longer on one
// line and six times in JSON, which also writes the field as a pointer; the
// summary and json styles may repeat it in a group.
// The json style also writes where the keyword stands in the schema
// (`location`, the node's location's size).
size_t boundOfEntry(Style style, std::string_view path, const ResultError& error, size_t location) {
  // For the lines style, a path of 9 bytes and a lineSize() of 70 give 4 * 9 + 64 + 4 * 70 = 380.
  // A factor set too low would let listingWithin() skip the exact measuring for a report that
  // passes the limit.
  switch (style) {
    case Style::kText: return error.lineSize();
    case Style::kLines: return 4 * path.size() + 64 + 4 * error.lineSize();
    case Style::kSummary: return 128 + 8 * error.lineSize();
    case Style::kJson: return 384 + 12 * (2 * error.field.size() + error.lineSize()) + 6 * location;
    // The path and the field as properties, where an escape takes three
    // bytes or four. XML writes the path once per group, the field three
    // times (the pattern, the message, the body) and the message twice,
    // where an entity takes six bytes.
    case Style::kGithub: return 4 * path.size() + 96 + 4 * error.lineSize();
    case Style::kJunit: return 256 + 6 * path.size() + 18 * error.lineSize();
  }
  return 0;
}

// A node without an entry counts as 0 bytes. For styles other than json validated() passes an
// empty map, so the term vanishes there.
size_t locationSize(const internal::NodeLocations& locations, const ResultError& error) {
  auto it = locations.find(error.schemaNode);
  return it == locations.end() ? 0 : it->second.size();
}

// This and the three helpers below build the escaped text only so that listingWithin() can take
// its size; the result is not printed.
std::string oneLine(std::string_view text) {
  std::string out;
  appendOnOneLine(out, text);
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out;
  internal::appendJsonString(out, text);
  return out;
}

std::string commandProperty(std::string_view text) {
  std::string out;
  internal::appendCommandProperty(out, text);
  return out;
}

std::string xmlText(std::string_view text) {
  std::string out;
  internal::appendXmlText(out, text, true);
  return out;
}

// The result as the style lists it: the first violations whose text fits
// within `maxBytes`, and the mark that more exist; nullopt when all fit.
std::optional<ValidationResult> listingWithin(Style style, std::string_view path, const ValidationResult& result,
                                              size_t maxBytes, const internal::NodeLocations& locations) {
  const std::vector<ResultError>& errors = result.errors();
  size_t bound = 0;
  for (const ResultError& error : errors) bound += boundOfEntry(style, path, error, locationSize(locations, error));
  // A margin for the header, the total and the json document's frame.
  constexpr size_t kFrame = 1024;
  // The usual report ends here, after a sum that renders no description. Only when this generous
  // bound is too large are the entries measured one by one.
  if (bound + kFrame <= maxBytes) return std::nullopt;
  // The sizes are unsigned, so a limit below the frame must become 0: 1000 - 1024 would wrap round
  // to a huge budget.
  const size_t budget = maxBytes > kFrame ? maxBytes - kFrame : 0;
  // The path is the same for each entry, so it is escaped once, by the rule of the style that
  // prints it.
  const std::string pathText = style == Style::kGithub ? commandProperty(path) : oneLine(path);
  // The size of one violation's own text, escaped as its style escapes it, plus a fixed allowance
  // for the words around it. Summary and junit count 0 because their text is written per group and
  // is counted in groupBytes.
  auto entryBytes = [&](size_t i) -> size_t {
    const ResultError& error = errors[i];
    switch (style) {
      case Style::kText: return 32 + error.field.size() + error.description().size();
      case Style::kLines: return 64 + pathText.size() + oneLine(error.field).size() + oneLine(error.description()).size();
      case Style::kSummary:
      case Style::kJunit: return 0;
      case Style::kJson:
        return 224 + jsonString(error.field).size() + jsonString(jsonPointer(error.pathSegments())).size() +
               jsonString(error.description()).size() +
               jsonString(internal::keywordLocation(locations, error)).size();
      case Style::kGithub: {
        std::string message;
        internal::appendCommandData(message, error.description());
        return 96 + pathText.size() + commandProperty(error.field).size() + message.size();
      }
    }
    return 0;
  };
  // The size of one group, measured on the error at index `first`. Json has a cost in both
  // functions, as it writes the violations and the groups; text, lines and github have no groups
  // and count 0.
  auto groupBytes = [&](const std::string& pattern, size_t first) -> size_t {
    const ResultError& error = errors[first];
    switch (style) {
      case Style::kSummary:
        return 128 + oneLine(pattern).size() + oneLine(error.field).size() + oneLine(error.description()).size();
      case Style::kJson:
        return 160 + jsonString(pattern).size() + jsonString(error.field).size() +
               jsonString(error.description()).size();
      case Style::kJunit:
        return 256 + xmlText(path).size() + xmlText(pattern).size() +
               2 * (xmlText(error.field).size() + xmlText(error.description()).size());
      default: return 0;
    }
  };
  const size_t listed = internal::fittingErrors(errors, budget, entryBytes, groupBytes);
  // The exact sizes may show that everything fits although the bound did not.
  if (listed == errors.size()) return std::nullopt;
  ValidationResult shorter;
  shorter.reserve(listed);
  for (size_t i = 0; i < listed; ++i) shorter.add(errors[i]);
  // The mark replaces a ceiling the walk may have stopped at. If 1200 of 5000 violations fit, the
  // report says "more than 1200 errors; only the first 1200 are listed". The copied errors share
  // their cut texts with the originals, so their details stay readable.
  shorter.markStoppedAt(listed);
  return shorter;
}

}  // namespace

// The match is exact: "json" is found, "JSON" gives nullopt.
std::optional<Style> styleNamed(std::string_view name) {
  for (const auto& [styleName, style] : kStyles) {
    if (styleName == name) return style;
  }
  return std::nullopt;
}

std::string_view stageName(Stage stage) {
  switch (stage) {
    case Stage::kRead: return "read";
    case Stage::kSyntax: return "syntax";
    case Stage::kCopy: return "copy";
    case Stage::kValidation: return "validation";
  }
  return "";
}

// The limit applies to the violations listed by validated(); render() does not measure failure
// texts against it.
RunReport::RunReport(Style style, std::string feedPath, size_t maxBytes)
    : style_(style), feedPath_(std::move(feedPath)), maxBytes_(maxBytes) {}

// validated() compares the absolute path with a fault's document as plain text, so it must be
// spelled the way the validator reports it, or the fault keeps the document's own name.
void RunReport::nameSchema(std::string absolutePath, std::string typed) {
  schemaPath_ = std::move(absolutePath);
  schemaPathTyped_ = std::move(typed);
}

// Leaves the verdict alone, which lets copyFailed() print a failure while the run goes on.
std::string RunReport::render(const RunFailure& failure) const {
  switch (style_) {
    case Style::kText:
      return failure.text;
    case Style::kSummary: {
      // The text style's lines, with the path and the message in the first
      // kept on it; an excerpt of the feed below keeps its own lines.
      std::string_view first = failure.text;
      // remove_suffix() must not take more than the view holds, hence the minimum.
      first.remove_suffix(std::min(failure.excerpt.size(), first.size()));
      // The line feed comes off before escaping and is added again after it; left in, it would be
      // escaped as part of the message.
      if (first.ends_with('\n')) first.remove_suffix(1);
      std::string out;
      appendOnOneLine(out, first);
      out.push_back('\n');
      out.append(failure.excerpt);
      return out;
    }
    case Style::kLines: {
      std::string out;
      appendPlace(out, failure.document.empty() ? feedPath_ : failure.document, failure.position);
      appendOnOneLine(out, failure.message);
      out.push_back('\n');
      return out;
    }
    case Style::kJson:
      return internal::jsonFailureReport(feedPath_, failure);
    case Style::kGithub:
      return internal::errorCommand(failure.document.empty() ? feedPath_ : failure.document, failure.position,
                                    failure.message);
    case Style::kJunit:
      return internal::junitFailureReport(feedPath_, failure);
  }
  return failure.text;
}

std::string RunReport::failed(const RunFailure& failure) {
  verdict_ = Verdict::kFailed;
  return render(failure);
}

// The failure is stored for every style, because verdict() reads it even where the text is printed
// at once.
std::string RunReport::copyFailed(const RunFailure& failure) {
  copyFailure_ = failure;
  return style_ == Style::kJson || style_ == Style::kJunit ? std::string() : render(failure);
}

std::string RunReport::validated(const Outcome& outcome, const Bytes* document) {
  if (outcome.failed) {
    RunFailure failure;
    failure.stage = Stage::kValidation;
    failure.text = formatReport(outcome);
    // formatReport() ends a failure with '\n', so the text is never empty here and the last byte
    // can be dropped.
    failure.message = failure.text.substr(0, failure.text.size() - 1);
    // Without a named document the position stays at its default, and the report falls back to the
    // feed path.
    if (const std::optional<FailurePlace>& place = outcome.failurePlace; place && !place->document.empty()) {
      failure.position = TextPosition{place->line, place->column};
      failure.document = !schemaPath_.empty() && place->document == schemaPath_ ? schemaPathTyped_ : place->document;
    }
    return failed(failure);
  }
  // A stopped walk counts as not valid whatever the list holds.
  verdict_ = outcome.result.valid() && !outcome.result.stoppedAt() ? Verdict::kValid : Verdict::kNotValid;
  // Only the json style shows where the keywords stand in the schema.
  const internal::NodeLocations locations = style_ == Style::kJson
                                                ? internal::locateNodes(outcome.locateNodes, outcome.result.errors())
                                                : internal::NodeLocations{};
  // A report that would pass the ceiling lists fewer violations.
  const std::optional<ValidationResult> shorter =
      listingWithin(style_, feedPath_, outcome.result, maxBytes_, locations);
  // Both choices are const lvalues, so this binds without copying; `shorter` must live as long as
  // `result` is used.
  const ValidationResult& result = shorter ? *shorter : outcome.result;
  if (style_ == Style::kText) {
    if (!shorter) return formatReport(outcome);
    Outcome listed;
    listed.result = *shorter;
    return formatReport(listed);
  }
  // Json and junit go on even for a valid result, since their reader expects a document each time.
  if ((style_ == Style::kLines || style_ == Style::kSummary || style_ == Style::kGithub) && result.valid()) {
    return style_ == Style::kSummary ? formatReport(outcome) : std::string();
  }

  // Places are looked up after the shortening, so no work goes into violations that are not
  // listed, and the positions match `result`, not the full outcome.
  const std::vector<TextPosition> positions = placeErrors(result.errors(), document);
  if (style_ == Style::kLines) return linesText(feedPath_, result, positions);
  if (style_ == Style::kGithub) return internal::workflowCommands(feedPath_, result, positions);
  if (style_ == Style::kSummary || style_ == Style::kJunit) {
    // Causes first: the combinators' violations they explain are counted, not grouped.
    const std::vector<bool> explained = internal::explainedErrors(result.errors());
    const std::vector<internal::Group> causes = internal::groupErrors(result.errors(), &explained);
    if (style_ == Style::kSummary) return internal::summaryText(result, positions, causes, explained);
    return internal::junitResultReport(feedPath_, result, positions, causes, explained,
                                       copyFailure_ ? &*copyFailure_ : nullptr);
  }
  // Unlike the summary and junit styles, json groups without the explained marks, so no violation
  // is singled out as explained by another.
  const std::vector<internal::Group> groups = internal::groupErrors(result.errors());
  return internal::jsonResultReport(feedPath_, result, positions, groups, locations,
                                    copyFailure_ ? &*copyFailure_ : nullptr);
}

Verdict RunReport::verdict() const {
  // A failed copy outranks the validator's verdict, so a valid feed still ends as kFailed. Before
  // any report has set a verdict the answer is kFailed too.
  if (copyFailure_) return Verdict::kFailed;
  return verdict_.value_or(Verdict::kFailed);
}

}  // namespace vmfv::report
