// The message catalogue: one English template per key. Violations are named
// by Kind; the messages of schema faults and load failures by key only.
//
//   kindKey(Kind::kMinLength);         // "string_gte"
//   kindKeyword(Kind::kMinLength);     // "minLength"
//   kindTemplate(Kind::kRequired);     // "{{.property}} is required"
//   templateFor("http_bad_status");    // "Could not read schema from HTTP, ..."
//
// The texts are fixed for the life of the process; the views returned point
// into static storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace vmfv::report {

// The violations that validation records, each named after the schema
// keyword whose check records it; each has its catalogue key and template in
// kViolations below, in the same order.
enum class Kind : uint8_t {
  kFalse,                 // a schema that is the boolean false
  kRequired,
  kType,
  kAnyOf,
  kOneOf,
  kAllOf,
  kNot,
  kDependencies,          // a missing name of a list
  kConst,
  kEnum,
  kAdditionalItems,       // false, and more elements than positional schemas
  kMinItems,
  kMaxItems,
  kUniqueItems,
  kContains,
  kMinProperties,
  kMaxProperties,
  kAdditionalProperties,  // false, and a member neither declared nor matched
  kPropertyNames,
  kMinLength,
  kMaxLength,
  kPattern,
  kFormat,
  kMultipleOf,
  kMinimum,
  kExclusiveMinimum,
  kMaximum,
  kExclusiveMaximum,
  kThen,                  // "if" passed and "then" failed
  kElse,                  // "if" failed and "else" failed
};

struct Violation {
  Kind kind;
  std::string_view keyword;  // the schema keyword, or "false" for the boolean schema
  std::string_view key;      // the catalogue key, which the json report shows as "kind"
  std::string_view templ;
};

// The catalogue of violations, in the order of Kind.
inline constexpr Violation kViolations[] = {
    {Kind::kFalse, "false", "false", "False always fails validation"},
    {Kind::kRequired, "required", "required", "{{.property}} is required"},
    {Kind::kType, "type", "invalid_type", "Invalid type. Expected: {{.expected}}, given: {{.given}}"},
    {Kind::kAnyOf, "anyOf", "number_any_of", "Must validate at least one schema (anyOf)"},
    {Kind::kOneOf, "oneOf", "number_one_of", "Must validate one and only one schema (oneOf)"},
    {Kind::kAllOf, "allOf", "number_all_of", "Must validate all the schemas (allOf)"},
    {Kind::kNot, "not", "number_not", "Must not validate the schema (not)"},
    {Kind::kDependencies, "dependencies", "missing_dependency", "Has a dependency on {{.dependency}}"},
    {Kind::kConst, "const", "const", "{{.field}} does not match: {{.allowed}}"},
    {Kind::kEnum, "enum", "enum", "{{.field}} must be one of the following: {{.allowed}}"},
    {Kind::kAdditionalItems, "additionalItems", "array_no_additional_items", "No additional items allowed on array"},
    {Kind::kMinItems, "minItems", "array_min_items", "Array must have at least {{.min}} items"},
    {Kind::kMaxItems, "maxItems", "array_max_items", "Array must have at most {{.max}} items"},
    {Kind::kUniqueItems, "uniqueItems", "unique", "{{.type}} items[{{.i}},{{.j}}] must be unique"},
    {Kind::kContains, "contains", "contains", "At least one of the items must match"},
    {Kind::kMinProperties, "minProperties", "array_min_properties", "Must have at least {{.min}} properties"},
    {Kind::kMaxProperties, "maxProperties", "array_max_properties", "Must have at most {{.max}} properties"},
    {Kind::kAdditionalProperties, "additionalProperties", "additional_property_not_allowed",
     "Additional property {{.property}} is not allowed"},
    {Kind::kPropertyNames, "propertyNames", "invalid_property_name", "Property name of \"{{.property}}\" does not match"},
    {Kind::kMinLength, "minLength", "string_gte", "String length must be greater than or equal to {{.min}}"},
    {Kind::kMaxLength, "maxLength", "string_lte", "String length must be less than or equal to {{.max}}"},
    {Kind::kPattern, "pattern", "pattern", "Does not match pattern '{{.pattern}}'"},
    {Kind::kFormat, "format", "format", "Does not match format '{{.format}}'"},
    {Kind::kMultipleOf, "multipleOf", "multiple_of", "Must be a multiple of {{.multiple}}"},
    {Kind::kMinimum, "minimum", "number_gte", "Must be greater than or equal to {{.min}}"},
    {Kind::kExclusiveMinimum, "exclusiveMinimum", "number_gt", "Must be greater than {{.min}}"},
    {Kind::kMaximum, "maximum", "number_lte", "Must be less than or equal to {{.max}}"},
    {Kind::kExclusiveMaximum, "exclusiveMaximum", "number_lt", "Must be less than {{.max}}"},
    {Kind::kThen, "then", "condition_then", "Must validate \"then\" as \"if\" was valid"},
    {Kind::kElse, "else", "condition_else", "Must validate \"else\" as \"if\" was not valid"},
};

constexpr bool catalogueInOrder() {
  for (size_t i = 0; i < std::size(kViolations); ++i) {
    if (static_cast<size_t>(kViolations[i].kind) != i) return false;
  }
  return std::size(kViolations) == static_cast<size_t>(Kind::kElse) + 1;
}
static_assert(catalogueInOrder(), "one catalogue entry per Kind, in its order");

// The catalogue key of a kind ("invalid_type"); empty for a value outside Kind.
std::string_view kindKey(Kind kind);
// The keyword whose check records it ("type"); empty for a value outside Kind.
std::string_view kindKeyword(Kind kind);
// Its template ("Invalid type. Expected: {{.expected}}, given: {{.given}}");
// empty for a value outside Kind.
std::string_view kindTemplate(Kind kind);

// The template of any key of the catalogue, validation keys and the keys of
// compile and load failures alike ("must_be_type", "http_bad_status", ...);
// empty for an unknown key.
std::string_view templateFor(std::string_view key);

// The load failure of an HTTP answer other than 200: "http_bad_status"
// rendered with the answer's status text ("404 Not Found"). The source
// loader is given this to word that failure.
std::string httpBadStatusText(std::string_view statusText);

}  // namespace vmfv::report
