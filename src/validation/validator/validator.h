// Document validation: the walk of a document's text against a compiled
// schema.
//
//   SourceLoader loader(fs, http, report::httpBadStatusText);
//   auto schema = compiler::compileSchema(schemaSource, loader);   // failure: its text
//   DocumentText document{bytes, path, /*checked=*/true, &marks};
//   std::unique_ptr<Validation> v = validateDocument(*schema.value(), document);
//   out << report::formatReport(v->outcome());
//
// The run compiles the schema and holds the feed's bytes itself, so that
// the feed is mapped once and the walk gets what the syntax check learned.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "support/bytes.h"
#include "syntax/element_marks.h"
#include "validation/compiler/compile.h"
#include "report/report.h"

namespace vmfv::validator {

// The most violations one validation records. A schema can make one value
// fail along exponentially many paths (alternatives that refer to the same
// definition twice, level after level); past this many the walk stops, so
// that time and memory stay bounded, and the report says that the listing
// is incomplete. No real feed comes near it.
inline constexpr size_t kMaxViolations = 1000000;
// The most bytes the listed violations may take in the report. Each line
// repeats the path of its field and its values, which in a hostile feed or
// schema can be megabytes (a long member name, a deep path, a huge enum),
// so a ceiling on the count alone does not bound memory.
inline constexpr size_t kMaxReportBytes = report::kMaxReportBytes;

// Where the walk stops recording; the violation that would pass either
// ceiling stops it. At least one violation is always recorded.
struct Ceilings {
  size_t violations = kMaxViolations;
  size_t reportBytes = kMaxReportBytes;
};

// A document's text as the caller holds it.
struct DocumentText {
  const Bytes& bytes;
  // The file's path, for the failure of a text that changed while read.
  std::string_view path;
  // The text passed the syntax check as it is now: it is not read for its
  // grammar again. Any other is read as one JSON value first, with the
  // messages of the decoder ("EOF", "unexpected EOF", "invalid character ...").
  bool checked = false;
  // Where the elements of its large arrays begin, for a checked text: the
  // walk hands halves of such arrays to a second worker.
  const syntax::ElementMarks* marks = nullptr;
};

// The outcome of one validation, and the texts its violations view
// (unescaped member names) beside the schema and the document, which must
// outlive it; destroy it after printing.
class Validation {
 public:
  virtual ~Validation() = default;
  virtual const report::Outcome& outcome() const = 0;
};

// Validates the document from its root up to the ceilings. The document is
// read where it lies, never held whole as a tree. Never throws; deep schemas
// and documents do not exhaust the stack. A text that changes while it is
// read fails with "read PATH: the file changed while it was being read".
std::unique_ptr<Validation> validateDocument(const compiler::CompiledSchema& schema, const DocumentText& document,
                                             const Ceilings& ceilings = {});

}  // namespace vmfv::validator
