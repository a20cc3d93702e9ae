/*
 * Holds the message templates in two fixed tables and answers lookups in them. A violation is
 * found by position, the numeric value of its Kind being the row number, while templateFor
 * searches both tables by key text. A kind or key without a row yields an empty view, not an
 * error. httpBadStatusText goes one step further and renders its template; kindTemplate and
 * templateFor return theirs with the placeholders still in.
 */
#include "validation/report/catalogue.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "validation/report/render.h"

namespace vmfv::report {
namespace {

// Both views refer to string literals, so a view copied out of an entry stays usable for good and
// nothing has to be freed. An entry made from a temporary string would break that.
struct Entry {
  std::string_view key;
  // Text with {{.name}} placeholders. Whoever renders it has to supply details under the same
  // names.
  std::string_view templ;
};

// The violations, in the order of Kind: kindKey and kindTemplate index this
// table directly, so the two must never drift apart.
constexpr std::array<Entry, 30> kViolationEntries = {{
    {"false", "False always fails validation"},
    {"required", "{{.property}} is required"},
    {"invalid_type", "Invalid type. Expected: {{.expected}}, given: {{.given}}"},
    {"number_any_of", "Must validate at least one schema (anyOf)"},
    {"number_one_of", "Must validate one and only one schema (oneOf)"},
    {"number_all_of", "Must validate all the schemas (allOf)"},
    {"number_not", "Must not validate the schema (not)"},
    {"missing_dependency", "Has a dependency on {{.dependency}}"},
    {"const", "{{.field}} does not match: {{.allowed}}"},
    {"enum", "{{.field}} must be one of the following: {{.allowed}}"},
    {"array_no_additional_items", "No additional items allowed on array"},
    {"array_min_items", "Array must have at least {{.min}} items"},
    {"array_max_items", "Array must have at most {{.max}} items"},
    {"unique", "{{.type}} items[{{.i}},{{.j}}] must be unique"},
    {"contains", "At least one of the items must match"},
    {"array_min_properties", "Must have at least {{.min}} properties"},
    {"array_max_properties", "Must have at most {{.max}} properties"},
    {"additional_property_not_allowed", "Additional property {{.property}} is not allowed"},
    {"invalid_property_name", "Property name of \"{{.property}}\" does not match"},
    {"string_gte", "String length must be greater than or equal to {{.min}}"},
    {"string_lte", "String length must be less than or equal to {{.max}}"},
    {"pattern", "Does not match pattern '{{.pattern}}'"},
    {"format", "Does not match format '{{.format}}'"},
    {"multiple_of", "Must be a multiple of {{.multiple}}"},
    {"number_gte", "Must be greater than or equal to {{.min}}"},
    {"number_gt", "Must be greater than {{.min}}"},
    {"number_lte", "Must be less than or equal to {{.max}}"},
    {"number_lt", "Must be less than {{.max}}"},
    {"condition_then", "Must validate \"then\" as \"if\" was valid"},
    {"condition_else", "Must validate \"else\" as \"if\" was not valid"},
}};

// Compares the count, not the order. kConditionElse has the value 29, so 30 rows are required; a
// Kind added after it has to take its place in this check. Two swapped rows would still compile
// and give each of the two kinds the other's key and message.
static_assert(kViolationEntries.size() == static_cast<size_t>(Kind::kConditionElse) + 1,
              "one catalogue entry per Kind");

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

// Turns a Kind into its row: kRequired has the value 1 and gets the second entry. The bounds check
// matters because an enum can hold a value with no enumerator; 30 or more gives nullptr, which
// kindKey and kindTemplate turn into an empty view.
const Entry* violationEntry(Kind kind) {
  auto index = static_cast<size_t>(kind);
  return index < kViolationEntries.size() ? &kViolationEntries[index] : nullptr;
}

}  // namespace

std::string_view kindKey(Kind kind) {
  const Entry* entry = violationEntry(kind);
  return entry != nullptr ? entry->key : std::string_view();
}

std::string_view kindTemplate(Kind kind) {
  const Entry* entry = violationEntry(kind);
  return entry != nullptr ? entry->templ : std::string_view();
}

// The match is exact, case included. Violations are searched first, so a key added to both tables
// would get the violation's template; at present no key is in both.
std::string_view templateFor(std::string_view key) {
  // Forty-odd short keys, looked up only when a failure message is made:
  // a linear scan is all this needs.
  for (std::span<const Entry> table : {std::span<const Entry>(kViolationEntries),
                                        std::span<const Entry>(kFailureEntries)}) {
    for (const Entry& entry : table) {
      if (entry.key == key) return entry.templ;
    }
  }
  // An empty key ends up here too, since no entry has one.
  return {};
}

// The detail has to be called "status" to match the placeholder in the template. For "404 Not
// Found" the text ends in "response status is 404 Not Found".
std::string httpBadStatusText(std::string_view statusText) {
  Details details;
  details.add("status", statusText);
  return renderDescription(templateFor("http_bad_status"), details);
}

}  // namespace vmfv::report
