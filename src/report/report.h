// The last lines of a run: the validation failure line, or the verdict and
// the numbered violations.
//
//   Outcome outcome;
//   addViolation(outcome.result, Kind::kRequired, root, details);
//   formatReport(outcome);
//   // "The document is not valid. Found 1 errors:\n1) Field: (root), Error: title is required\n"
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "report/result.h"
#include "support/status.h"

namespace vmfv::report {

// Where schema nodes stand: for each id, the absolute URI of its document,
// '#' and the JSON pointer of the node's value in it, percent-encoded as a
// URI fragment (RFC 6901 section 6); "" where not known.
using SchemaNodeLocator = std::function<std::vector<std::string>(std::span<const SchemaNodeId> nodes)>;

// What the validator hands to the report: a failure text, or a result.
struct Outcome {
  bool failed = false;
  std::string failure;     // when failed
  // When failed on a fault of a text (a schema document's grammar): where.
  std::optional<FailurePlace> failurePlace;
  ValidationResult result; // otherwise
  // Where the nodes of the result's errors stand, for the report styles
  // that show it; empty when not known. Valid while the validation that
  // made the outcome lives.
  SchemaNodeLocator locateNodes;
};

// The whole report as one text, every line ending in '\n':
//   failed:          "Schema validation error: %v\n" with the failure text;
//   no violations:   "The document is valid\n";
//   otherwise:       "The document is not valid. Found %d errors:\n" ("errors"
//                    even for one), then "%d) Field: %s, Error: %s\n" per
//                    violation in recorded order, numbered from 1;
//   stopped at a ceiling on violations (the exact count is unknown):
//                    "The document is not valid. Found more than %d errors;
//                    only the first %d are listed:\n" with the ceiling and
//                    the number listed, then the numbered lines as above.
// Descriptions are rendered here, so the details' views must still be alive.
std::string formatReport(const Outcome& outcome);

}  // namespace vmfv::report
