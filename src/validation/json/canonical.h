// Canonical JSON text: the form in which "const", "enum" and "uniqueItems"
// compare values, and in which messages show them.
#pragma once

#include <string>
#include <string_view>

#include "support/status.h"
#include "validation/json/value.h"

namespace vmfv::json {

// Compact text, numbers through the nearest double (canonicalNumberText),
// object members sorted by the bytes of their names, strings escaped with
// \" \\ \b \f \n \r \t, \u00XX for other controls, \u003c \u003e \u0026 for
// < > &, \u2028 and \u2029. Fails only for a number beyond the double range:
// "number <text> does not fit in float64". Iterative: deep values are fine.
Result<std::string> canonicalJsonText(const Value& value);

// The pieces, for texts that are not held as a Value: a string's decoded
// bytes between quotes with the escapes above, and a number as written taken
// through the nearest double (false, with nothing appended, beyond the range).
void appendCanonicalString(std::string_view decoded, std::string& out);
bool appendCanonicalNumber(std::string_view text, std::string& out);

}  // namespace vmfv::json
