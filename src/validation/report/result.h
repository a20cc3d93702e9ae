// The validation result: the ordered violations and the match score.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "validation/report/catalogue.h"
#include "validation/report/field_path.h"
#include "validation/report/render.h"

namespace vmfv::report {

struct ResultError {
  Kind kind;
  std::string field;   // the reported field
  Details details;     // holds "field" too; rendered when the report is printed
  std::string description() const;
};

class ValidationResult {
 public:
  const std::vector<ResultError>& errors() const { return errors_; }
  bool valid() const { return errors_.empty(); }
  int64_t score() const { return score_; }
  void addScore(int64_t n) { score_ += n; }

  // Appends the other result's errors in order and adds its score.
  void merge(ValidationResult&& other);

  // Records one violation (see addViolation).
  void add(ResultError error) { errors_.push_back(std::move(error)); score_ -= 2; }

 private:
  std::vector<ResultError> errors_;
  int64_t score_ = 0;
};

// Sets details "field" to the reported field of the path, appends the error
// and takes 2 from the match score.
void addViolation(ValidationResult& result, Kind kind, const FieldPath& path, Details details = {});

}  // namespace vmfv::report
