// Groups of violations for the summary and json styles: one group per field
// pattern (array positions as '*') and kind, so that the same fault in every
// element of a large array makes one group.
//
//   std::vector<Group> groups = groupErrors(result.errors());
//   groups[0].count;   // the largest group first; ties keep the order of first occurrence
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
// indices, not only its text) and the kind.
std::vector<Group> groupErrors(const std::vector<ResultError>& errors);

// How many of the first errors fit within `maxBytes`, counting for each the
// bytes its listing adds (entryBytes(i)) and, where it begins a group, the
// group's (groupBytes(pattern, i)); the first error always fits.
size_t fittingErrors(const std::vector<ResultError>& errors, size_t maxBytes,
                     const std::function<size_t(size_t)>& entryBytes,
                     const std::function<size_t(const std::string& pattern, size_t first)>& groupBytes);

// The summary style's text for a result with violations: two lines per
// group, then the total line (see RunReport).
std::string summaryText(const ValidationResult& result, std::span<const TextPosition> positions,
                        const std::vector<Group>& groups);

}  // namespace vmfv::report::internal
