#include "report/result.h"

#include <iterator>
#include <utility>

namespace vmfv::report {

std::string ResultError::description() const {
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

namespace {

// The segments with long names cut, and no more of them than make twice
// kLongestText bytes (a pointer writes every segment of the field).
PathSegments cutSegments(const FieldPath& path) {
  PathSegments segments = path.segments(kLongestText);
  size_t total = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    total += segments[i].text.size();
    if (total > 2 * kLongestText && i + 1 < segments.size()) {
      segments.resize(i + 1);
      segments.push_back(PathSegment{"... (cut)", false});
      break;
    }
  }
  return segments;
}

}  // namespace

ResultError resultError(Kind kind, const FieldPath& path, const Details& details) {
  const size_t fieldSize = path.reportedSize();
  if (fieldSize <= kLongestText && details.textSize() <= kLongestText) {
    ResultError error{kind, path.reported(), details};
    if (!path.reportedIsExact()) error.segments = std::make_shared<const PathSegments>(path.segments());
    return error;
  }
  // A value of a hostile size (a member name of hundreds of megabytes, an
  // enum of a million entries): its long texts are cut.
  auto kept = std::make_shared<std::vector<std::string>>();
  kept->reserve(4);
  Details cut = details.cut(kLongestText, *kept);
  std::string field = fieldSize <= kLongestText ? path.reported()
                                                : cutText(path.reportedHead(kLongestText + 4), kLongestText, fieldSize);
  ResultError error{kind, std::move(field), cut};
  error.cutTexts = std::move(kept);
  if (fieldSize > kLongestText || !path.reportedIsExact()) {
    error.segments = std::make_shared<const PathSegments>(cutSegments(path));
  }
  return error;
}

void addViolation(ValidationResult& result, Kind kind, const FieldPath& path, Details details) {
  result.add(resultError(kind, path, details));
}

}  // namespace vmfv::report
