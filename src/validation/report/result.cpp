/*
 * Builds the record of a violation from a path and its details, and derives the message, the path
 * segments and a size estimate from that record on demand.
 */
#include "validation/report/result.h"

#include <iterator>
#include <utility>

namespace vmfv::report {

std::string ResultError::description() const {
  // Works on a copy, so the stored details stay as they were while templates can use {{.field}}.
  Details withField = details;
  withField.add("field", field);
  return renderDescription(kindTemplate(kind), withField);
}

PathSegments ResultError::pathSegments() const {
  return segments != nullptr ? *segments : segmentsOfReported(field);
}

size_t ResultError::lineSize() const {
  // "%d) Field: %s, Error: %s\n": the fixed words and a number.
  constexpr size_t kFixed = 32;
  // The fixed words and newline take 19 of the 32, leaving 13 for the number. Placeholders are
  // counted unrendered, so this is an estimate.
  return kFixed + field.size() + kindTemplate(kind).size() + details.textSize();
}

void ValidationResult::merge(ValidationResult&& other) {
  if (errors_.empty()) {
    errors_ = std::move(other.errors_);
  } else {
    errors_.insert(errors_.end(), std::make_move_iterator(other.errors_.begin()),
                   std::make_move_iterator(other.errors_.end()));
  }
  other.errors_.clear();
}

ResultError resultError(Kind kind, const FieldPath& path, const Details& details) {
  ResultError error{kind, path.reported(), details};
  // Member "b" inside "a" and a single member "a.b" both report "a.b", so the segments are kept
  // where the text is not exact.
  if (!path.reportedIsExact()) error.segments = std::make_shared<const PathSegments>(path.segments());
  return error;
}

void addViolation(ValidationResult& result, Kind kind, const FieldPath& path, Details details) {
  result.add(resultError(kind, path, details));
}

}  // namespace vmfv::report
