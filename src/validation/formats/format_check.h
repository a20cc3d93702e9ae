// The format checker table: seventeen names, each with its test; built once
// at start-up and read-only afterwards.
//
//   std::optional<Format> f = findFormat("date-time");   // resolved once, at compilation
//   if (f && !checkFormat(*f, value)) record a violation;
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "validation/json/value.h"

namespace vmfv::formats {

enum class Format : uint8_t {
  kDate, kTime, kDateTime, kEmail, kIdnEmail, kHostname, kIpv4, kIpv6,
  kUri, kIri, kUriReference, kIriReference, kUriTemplate, kUuid, kRegex,
  kJsonPointer, kRelativeJsonPointer,
};

// nullopt for a name outside the table (such a format accepts every value).
std::optional<Format> findFormat(std::string_view name);

// The test of a string.
bool checkString(Format format, std::string_view text);

// A value against a known format: strings by the test; any other kind (a
// number included) fails.
bool checkFormat(Format format, const json::Value& value);

// Builds the table and compiles its expressions; called at start-up so no
// check pays for it later. Safe to call more than once.
void initFormats();

}  // namespace vmfv::formats
