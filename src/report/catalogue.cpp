/*
 * Finds message texts in two ways: by Kind, as an index into kViolations, or by key, with a scan
 * of both tables. The lookups by Kind share one bounds-checked step and, like templateFor, return
 * views of static text, empty when nothing is found. Templates come back with their {{.name}}
 * placeholders unfilled; only httpBadStatusText goes on to render one.
 */
#include "report/catalogue.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "report/render.h"

namespace vmfv::report {
namespace {

struct Entry {
  std::string_view key;
  std::string_view templ;
};

// Messages of schema compilation and loading faults; never result errors.
constexpr std::array<Entry, 17> kFailureEntries = {{
    {"parse_error", "Expected: {{.expected}}, given: Invalid JSON"},
    {"regex_pattern", "Invalid regex pattern '{{.pattern}}'"},
    {"greater_than_zero", "{{.number}} must be strictly greater than 0"},
    {"must_be_a", "{{.x}} must be of a {{.y}}"},
    {"must_be_an", "{{.x}} must be of an {{.y}}"},
    {"cannot_be_used_without", "{{.x}} cannot be used without {{.y}}"},
    {"cannot_be_gt", "{{.x}} cannot be greater than {{.y}}"},
    {"must_be_type", "{{.key}} must be of type {{.type}}"},
    {"must_be_valid_regex", "{{.key}} must be a valid regex"},
    {"must_be_gte_zero", "{{.key}} must be greater than or equal to 0"},
    {"key_cannot_be_greater_than", "{{.key}} cannot be greater than {{.y}}"},
    {"key_items_must_be_type", "{{.key}} items must be {{.type}}"},
    {"key_items_must_be_unique", "{{.key}} items must be unique"},
    {"reference_must_be_canonical", "Reference {{.reference}} must be canonical"},
    {"not_a_valid_type",
     "has a primitive type that is NOT VALID -- given: {{.given}} Expected valid values are:{{.expected}}"},
    {"duplicated", "{{.type}} type is duplicated"},
    {"http_bad_status", "Could not read schema from HTTP, response status is {{.status}}"},
}};

// The Kind's number is its index, which holds because catalogueInOrder() is asserted at compile
// time: kRequired is 1 and finds the second entry. A number past the table, which takes a cast to
// make, gives null, and the three callers turn that into an empty view.
const Violation* violation(Kind kind) {
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kViolations) ? &kViolations[index] : nullptr;
}

}  // namespace

std::string_view kindKey(Kind kind) {
  const Violation* entry = violation(kind);
  return entry != nullptr ? entry->key : std::string_view();
}

std::string_view kindKeyword(Kind kind) {
  const Violation* entry = violation(kind);
  return entry != nullptr ? entry->keyword : std::string_view();
}

std::string_view kindTemplate(Kind kind) {
  const Violation* entry = violation(kind);
  return entry != nullptr ? entry->templ : std::string_view();
}

std::string_view templateFor(std::string_view key) {
  // Forty-odd short keys, looked up only when a failure message is made:
  // a linear scan is all this needs.
  for (const Violation& entry : kViolations) {
    if (entry.key == key) return entry.templ;
  }
  // Violations are searched first, so a key standing in both tables would yield the violation's
  // template.
  for (const Entry& entry : kFailureEntries) {
    if (entry.key == key) return entry.templ;
  }
  return {};
}

std::string httpBadStatusText(std::string_view statusText) {
  Details details;
  // The name must match the template's {{.status}} placeholder.
  details.add("status", statusText);
  return renderDescription(templateFor("http_bad_status"), details);
}

}  // namespace vmfv::report
