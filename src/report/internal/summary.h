// Groups of violations for the summary and json styles: one group per field
// pattern (array positions as '*') and kind, so that the same fault in every
// element of a large array makes one group.
//
//   std::vector<Group> groups = groupErrors(result.errors());
//   groups[0].count;   // the largest group first; ties keep the order of first occurrence
//
// A combinator's violation ("Must validate all the schemas (allOf)") whose
// causes, the violations of its subschemas, are listed says nothing that
// they do not: the summary groups the causes alone and counts those in one
// line (explainedErrors).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "support/text_position.h"
#include "report/result.h"

namespace vmfv::report::internal {

struct Group {
  std::string pattern;  // fieldPattern() of the members' paths
  Kind kind;
  size_t count = 0;
  size_t first = 0;     // index of the first member in the errors
};

// Members of one group share the pattern's segments (names and which are
// indices, not only its text) and the kind. Errors whose `skip` is true
// (when given) belong to no group.
std::vector<Group> groupErrors(const std::vector<ResultError>& errors, const std::vector<bool>* skip = nullptr);

// Which errors are anyOf, oneOf, allOf, then or else violations whose
// causes (ResultError::causes) are listed among `errors` too: all of an
// allOf's stand before it, and at least the first cause of the others
// follows it (a list cut at a ceiling may end before it).
std::vector<bool> explainedErrors(const std::vector<ResultError>& errors);

// "allOf (299) and oneOf (37)": the explained errors by keyword, in the
// catalogue's order; "" for none.
std::string explainedByKeyword(const std::vector<ResultError>& errors, const std::vector<bool>& explained);

// How many of the first errors fit within `maxBytes`, counting for each the
// bytes its listing adds (entryBytes(i)) and, where it begins a group, the
// group's (groupBytes(pattern, i)); the first error always fits.
size_t fittingErrors(const std::vector<ResultError>& errors, size_t maxBytes,
                     const std::function<size_t(size_t)>& entryBytes,
                     const std::function<size_t(const std::string& pattern, size_t first)>& groupBytes);

// The summary style's text for a result with violations: two lines per
// group, then the total line, and the line that counts the errors
// explained by the others (`explained`, which no group holds), if any.
std::string summaryText(const ValidationResult& result, std::span<const TextPosition> positions,
                        const std::vector<Group>& groups, const std::vector<bool>& explained);

}  // namespace vmfv::report::internal
