// The message catalogue: one English template per key.
#pragma once

#include <cstdint>
#include <string_view>

namespace vmfv::report {

// The violations that validation records; each is also a catalogue key.
enum class Kind : uint8_t {
  kFalse,                 // false
  kRequired,              // required
  kInvalidType,           // invalid_type
  kNumberAnyOf,           // number_any_of
  kNumberOneOf,           // number_one_of
  kNumberAllOf,           // number_all_of
  kNumberNot,             // number_not
  kMissingDependency,     // missing_dependency
  kConst,                 // const
  kEnum,                  // enum
  kArrayNoAdditionalItems,  // array_no_additional_items
  kArrayMinItems,         // array_min_items
  kArrayMaxItems,         // array_max_items
  kUnique,                // unique
  kContains,              // contains
  kArrayMinProperties,    // array_min_properties
  kArrayMaxProperties,    // array_max_properties
  kAdditionalPropertyNotAllowed,  // additional_property_not_allowed
  kInvalidPropertyName,   // invalid_property_name
  kStringGte,             // string_gte
  kStringLte,             // string_lte
  kPattern,               // pattern
  kFormat,                // format
  kMultipleOf,            // multiple_of
  kNumberGte,             // number_gte
  kNumberGt,              // number_gt
  kNumberLte,             // number_lte
  kNumberLt,              // number_lt
  kConditionThen,         // condition_then
  kConditionElse,         // condition_else
};

std::string_view kindKey(Kind kind);       // "invalid_type"
std::string_view kindTemplate(Kind kind);  // "Invalid type. Expected: {{.expected}}, given: {{.given}}"

// The template of any key of the catalogue, validation keys and the keys of
// compile and load failures alike ("must_be_type", "http_bad_status", ...);
// empty for an unknown key.
std::string_view templateFor(std::string_view key);

}  // namespace vmfv::report
