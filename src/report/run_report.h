// The last lines of a run in the style the user asked for.
//
// A run ends in one report: the failure of one of its steps, or the
// validator's verdict with the violations. The text style prints it as the
// tool always has; the others serve what reads the report:
//
//   lines    one line per violation, "PATH:LINE:COLUMN: FIELD: MESSAGE", the
//            form compilers print and editors and CI logs jump to; a failure
//            "PATH:LINE:COLUMN: MESSAGE" where it has a place, otherwise
//            "PATH: MESSAGE"; nothing for a valid feed.
//   summary  the violations grouped by field pattern (array positions as
//            '*') and kind, the largest group first, then the total; a
//            failure as the text style prints it.
//
// In both, a control byte of a field, a path or a message is escaped
// (internal/one_line.h), so that no text of the feed, its name or a schema
// can end a line or reach the terminal as a control sequence. An excerpt of
// the feed under a syntax fault is printed as it is.
//   json     one JSON document (docs/report.schema.json describes it).
//   github   one GitHub Actions workflow command per violation, which the
//            runner shows as an annotation (internal/workflow_commands.h).
//   junit    a JUnit XML document, one test case per summary group
//            (internal/junit_report.h).
//
// PATH is the feed path as typed. LINE and COLUMN are those of the offending
// value's first byte (bytes from 1; lines end at line feeds), found after
// the walk in one pass over the text up to the last violation; for a syntax
// fault, of the offending byte (or the end of a text that ends too early),
// for a number out of range, of its first byte.
//
//   RunReport report(Style::kLines, "feed.json");
//   console.writeOut(report.validated(validation->outcome(), &feedBytes));   // the walked text
//   bool ok = report.verdict() == Verdict::kValid;
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/text_position.h"
#include "report/report.h"

namespace vmfv::report {

enum class Style : uint8_t {
  kText,     // the numbered list, as always
  kLines,    // PATH:LINE:COLUMN: FIELD: MESSAGE
  kSummary,  // groups by field pattern and kind
  kJson,     // one JSON document
  kGithub,   // ::error file=PATH,line=LINE,col=COLUMN,title=FIELD::MESSAGE
  kJunit,    // JUnit XML
};

// The style of a name: "text", "lines", "summary", "json", "github" or
// "junit"; nullopt for any other text.
std::optional<Style> styleNamed(std::string_view name);

// The step of a run that failed.
enum class Stage : uint8_t {
  kRead,        // the feed path could not be resolved, or the feed not read
  kSyntax,      // the feed is not one JSON document with numbers in range
  kCopy,        // the formatted copy could not be made or written
  kValidation,  // the schema or the document could not be loaded, or the schema not compiled
};

// "read", "syntax", "copy", "validation".
std::string_view stageName(Stage stage);

struct RunFailure {
  Stage stage = Stage::kRead;
  std::string text;       // the lines the text style prints, each ending in '\n'
  std::string message;    // one line without '\n': what the other styles show after the place
  TextPosition position;  // the byte the fault is about, when it has one
  // The end of `text` after its first line: a syntax fault's excerpt of the
  // feed and its caret line, which the summary style prints as they are.
  std::string excerpt;
  // The document `position` is in, as the report names it, when not the
  // feed: a schema document whose grammar is at fault.
  std::string document;
};

enum class Verdict : uint8_t {
  kValid,     // checked, no violation
  kNotValid,  // checked, violations found (or the walk stopped at a maximum)
  kFailed,    // not checked, or the formatted copy asked for was not written
};

class RunReport {
 public:
  // `feedPath` as typed on the command line: the lines and json styles name
  // the feed by it. The violations listed stop before the report passes
  // `maxBytes` (the first one is always listed).
  RunReport(Style style, std::string feedPath, size_t maxBytes = kMaxReportBytes);

  // The schema file given on the command line: `typed` as typed there, at
  // `absolutePath`. A fault in its text is placed under the name typed;
  // one in another document under its path (a local file) or its URI.
  void nameSchema(std::string absolutePath, std::string typed);

  // The report of a failure that ends the run.
  std::string failed(const RunFailure& failure);

  // The formatted copy could not be written; the run goes on to validate.
  // Returns what to print now: the json and junit styles keep the failure
  // for their one document and return "".
  std::string copyFailed(const RunFailure& failure);

  // The report of the validator's outcome. `document` is the text that the
  // errors' offsets point into; nullptr (or a text that changed since the
  // walk) leaves the violations without a place.
  std::string validated(const Outcome& outcome, const Bytes* document);

  // What the run came to so far: kValid or kNotValid after validated();
  // kFailed after failed(), a failed outcome or copyFailed(), whatever else.
  Verdict verdict() const;

 private:
  std::string render(const RunFailure& failure) const;

  Style style_;
  std::string feedPath_;
  std::string schemaPath_;       // absolute
  std::string schemaPathTyped_;
  size_t maxBytes_;
  std::optional<RunFailure> copyFailure_;
  std::optional<Verdict> verdict_;
};

}  // namespace vmfv::report
