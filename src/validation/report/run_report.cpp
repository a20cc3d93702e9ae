/*
 * Turns the outcome of a run into text in one of four styles and keeps the verdict that goes with
 * it. Failures pass through render, while validated handles results: it settles the verdict,
 * returns early where no positions are needed, then places the errors and hands them to the writer
 * of the style. A failed copy is remembered, so it affects both the verdict and a JSON report made
 * later; copyFailed therefore has to be called before validated.
 */
#include "validation/report/run_report.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "validation/report/internal/json_report.h"
#include "validation/report/internal/one_line.h"
#include "validation/report/internal/summary.h"

namespace vmfv::report {
namespace {

constexpr std::array<std::pair<std::string_view, Style>, 4> kStyles = {{
    {"text", Style::kText}, {"lines", Style::kLines}, {"summary", Style::kSummary}, {"json", Style::kJson}}};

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

// Returns positions parallel to the errors, since linesText pairs them by index. Without a
// document each error gets a default position.
std::vector<TextPosition> placeErrors(const std::vector<ResultError>& errors, const Bytes* document) {
  if (document == nullptr) return std::vector<TextPosition>(errors.size());
  std::vector<int64_t> offsets;
  offsets.reserve(errors.size());
  for (const ResultError& error : errors) offsets.push_back(error.offset);
  return locateOffsets(*document, offsets);
}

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
  // Validation stopped at a ceiling, so the list is incomplete. With a ceiling of 100 and 100
  // errors kept, the line reads "more than 100 errors; only the first 100 are listed".
  if (const std::optional<size_t> ceiling = result.stoppedAt()) {
    appendPlace(out, path, TextPosition{});
    out.append("more than ").append(std::to_string(*ceiling)).append(" errors; only the first ");
    out.append(std::to_string(errors.size())).append(" are listed\n");
  }
  return out;
}

}  // namespace

// Names match exactly, case included; an unknown one gives nullopt and the caller decides what to
// do.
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
  // Reached only for a value outside Stage. With no default label above, compilers can warn when a
  // new stage lacks a case.
  return "";
}

RunReport::RunReport(Style style, std::string feedPath) : style_(style), feedPath_(std::move(feedPath)) {}

std::string RunReport::render(const RunFailure& failure) const {
  switch (style_) {
    case Style::kText:
      return failure.text;
    case Style::kSummary: {
      // The text style's lines, with the path and the message in the first
      // kept on it; an excerpt of the feed below keeps its own lines.
      std::string_view first = failure.text;
      // Cuts the excerpt off by length, which relies on the text ending with it. The min keeps
      // remove_suffix within the text, as removing more than its size is undefined.
      first.remove_suffix(std::min(failure.excerpt.size(), first.size()));
      // The line break is dropped before folding and put back after it, so it stays a real line
      // end: "bad\n" plus an excerpt comes out as "bad", a newline and the excerpt.
      if (first.ends_with('\n')) first.remove_suffix(1);
      std::string out;
      appendOnOneLine(out, first);
      out.push_back('\n');
      out.append(failure.excerpt);
      return out;
    }
    case Style::kLines: {
      std::string out;
      appendPlace(out, feedPath_, failure.position);
      appendOnOneLine(out, failure.message);
      out.push_back('\n');
      return out;
    }
    case Style::kJson:
      return internal::jsonFailureReport(feedPath_, failure);
  }
  return failure.text;
}

std::string RunReport::failed(const RunFailure& failure) {
  verdict_ = Verdict::kFailed;
  return render(failure);
}

std::string RunReport::copyFailed(const RunFailure& failure) {
  copyFailure_ = failure;
  // JSON output is a single report, so nothing is written yet; validated passes the kept failure
  // on to it. The other styles print it at once.
  return style_ == Style::kJson ? std::string() : render(failure);
}

std::string RunReport::validated(const Outcome& outcome, const Bytes* document) {
  if (outcome.failed) {
    RunFailure failure;
    failure.stage = Stage::kValidation;
    failure.text = formatReport(outcome);
    // Drops the newline that ends the formatted report, because the styles using the message add
    // their own line end or structure.
    failure.message = failure.text.substr(0, failure.text.size() - 1);
    return failed(failure);
  }
  const ValidationResult& result = outcome.result;
  // An empty error list is not enough for a valid verdict: a run that stopped early has not shown
  // the document to be valid.
  verdict_ = result.valid() && !result.stoppedAt() ? Verdict::kValid : Verdict::kNotValid;
  if (style_ == Style::kText) return formatReport(outcome);
  // A valid result prints nothing in the lines style and the text style's sentence in the summary
  // style. JSON carries on, so it gives a full report for a valid document too.
  if (style_ != Style::kJson && result.valid()) {
    return style_ == Style::kLines ? std::string() : formatReport(outcome);
  }

  const std::vector<TextPosition> positions = placeErrors(result.errors(), document);
  if (style_ == Style::kLines) return linesText(feedPath_, result, positions);
  const std::vector<internal::Group> groups = internal::groupErrors(result.errors());
  if (style_ == Style::kSummary) return internal::summaryText(result, positions, groups);
  return internal::jsonResultReport(feedPath_, result, positions, groups,
                                    copyFailure_ ? &*copyFailure_ : nullptr);
}

Verdict RunReport::verdict() const {
  // A failed copy outranks the validation verdict, even for a valid document. If no verdict has
  // been recorded, the run counts as failed.
  if (copyFailure_) return Verdict::kFailed;
  return verdict_.value_or(Verdict::kFailed);
}

}  // namespace vmfv::report
