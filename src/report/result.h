// The validation result: the ordered violations.
//
//   ValidationResult result;
//   Details d;
//   d.add("property", "title");
//   addViolation(result, Kind::kRequired, path, d);
//   result.errors()[0].description();   // "title is required"
//
// Descriptions are rendered only when asked for: alternatives (anyOf, oneOf)
// record many violations that are dropped again, and those must stay cheap.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "report/catalogue.h"
#include "report/field_path.h"
#include "report/render.h"

namespace vmfv::report {

// A schema node's number among the nodes of its compiled schema; the json
// report asks the validation where each stands in its document.
using SchemaNodeId = uint32_t;
inline constexpr SchemaNodeId kNoSchemaNode = UINT32_MAX;

struct ResultError {
  Kind kind;
  std::string field;   // the reported field
  // The kind's values. The "field" placeholder is always filled from `field`
  // at rendering: a view into this struct's own string would dangle once the
  // error moves (the list of errors grows, results are merged).
  Details details;
  // Where the offending value starts in the document text (for a missing
  // member, the object that lacks it): a byte offset; -1 when not known.
  int64_t offset = -1;
  // The path's segments, kept only where `field` does not tell them (see
  // FieldPath::reportedIsExact); shared, since errors are copied and moved.
  std::shared_ptr<const PathSegments> segments;
  // The texts of a violation that was cut (see kLongestText), which its
  // details view; shared, since errors are copied and moved.
  std::shared_ptr<const std::vector<std::string>> cutTexts;
  // The schema node whose keyword recorded it; kNoSchemaNode when not known.
  SchemaNodeId schemaNode = kNoSchemaNode;
  // For an anyOf, oneOf, allOf, then or else violation: how many of the
  // violations recorded with it are the failures of its subschemas that it
  // stands for (0: none was recorded, as for a oneOf that several match).
  // They follow it in the list, except for allOf, whose precede it.
  uint32_t causes = 0;
  // The segments of the path below the root.
  PathSegments pathSegments() const;
  // kindTemplate(kind) rendered with details and "field".
  std::string description() const;
  // About how long this error's line of the report is, without rendering it.
  size_t lineSize() const;
};

class ValidationResult {
 public:
  const std::vector<ResultError>& errors() const { return errors_; }
  bool valid() const { return errors_.empty(); }

  // Appends the other result's errors in order.
  void merge(ValidationResult&& other);

  // Records one violation (see addViolation).
  void add(ResultError error) { errors_.push_back(std::move(error)); }
  void reserve(size_t n) { errors_.reserve(n); }

  // Marks a result whose walk stopped at a ceiling on violations: more than
  // `ceiling` exist, and errors() holds those recorded before the stop.
  void markStoppedAt(size_t ceiling) { stoppedAt_ = ceiling; }
  // The ceiling the walk stopped at, if it did.
  std::optional<size_t> stoppedAt() const { return stoppedAt_; }

 private:
  std::vector<ResultError> errors_;
  std::optional<size_t> stoppedAt_;
};

// What one run may print, at the most: the violations listed in any report
// style stop before their text passes it (the first one is always listed).
inline constexpr size_t kMaxReportBytes = size_t{256} << 20;
// The longest text of one violation: its field and each of its values.
// Longer ones are cut, and say so (cutText), so that one violation stays far
// below the report's ceiling in every style, escapes and repeats included.
inline constexpr size_t kLongestText = size_t{4} << 20;

// One violation of `kind` at `path`, not yet placed (offset -1); texts
// longer than kLongestText cut.
ResultError resultError(Kind kind, const FieldPath& path, const Details& details);

// Records one violation: the error gets the reported field of the path (which
// its description's "field" placeholder shows, whatever details held under
// that name) and goes to the end of the list.
void addViolation(ValidationResult& result, Kind kind, const FieldPath& path, Details details = {});

}  // namespace vmfv::report
