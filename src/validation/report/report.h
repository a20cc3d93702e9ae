// The last lines of a run.
#pragma once

#include <string>
#include <variant>

#include "validation/report/result.h"

namespace vmfv::report {

// What the validator hands to the report: a failure text, or a result.
struct Outcome {
  bool failed = false;
  std::string failure;     // when failed
  ValidationResult result; // otherwise
};

// "Schema validation error: %v\n" | "The document is valid\n" |
// "The document is not valid. Found %d errors:\n" + "%d) Field: %s, Error: %s\n"...
std::string formatReport(const Outcome& outcome);

}  // namespace vmfv::report
