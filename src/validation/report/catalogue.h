// The message catalogue: one English template per key. Violations are named
// by Kind; the messages of schema faults and load failures by key only.
//
//   kindKey(Kind::kRequired);          // "required"
//   kindTemplate(Kind::kRequired);     // "{{.property}} is required"
//   templateFor("http_bad_status");    // "Could not read schema from HTTP, ..."
//
// The texts are fixed for the life of the process; the views returned point
// into static storage.
#pragma once

#include <cstdint>
#include <string>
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

// The catalogue key of a kind ("invalid_type"); empty for a value outside Kind.
std::string_view kindKey(Kind kind);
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
