// Compile faults are catalogue templates filled with their values; this keeps
// the call sites to one line each. Internal to the compiler.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "report/render.h"

namespace vmfv::compiler::internal {

using Placeholder = std::pair<std::string_view, report::DetailValue>;

// The catalogue template of `key` rendered with the given placeholder values.
std::string message(std::string_view key, std::initializer_list<Placeholder> values);

// Shorthands for the two most common forms.
inline std::string invalidType(std::string_view expected, std::string_view given) {
  return message("invalid_type", {{"expected", expected}, {"given", given}});
}
inline std::string mustBeType(std::string_view key, std::string_view type) {
  return message("must_be_type", {{"key", key}, {"type", type}});
}

}  // namespace vmfv::compiler::internal
