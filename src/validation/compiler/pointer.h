// JSON pointer evaluation (RFC 6901) over a decoded value, with the failure
// texts that a "$ref" into a document reports.
//
//   Result<const json::Value*> v = evaluatePointer(doc.root(), ref.pointer());
//   if (!v.ok()) return v.error();   // "Object has no key 'missing'"
#pragma once

#include <span>
#include <string>

#include "support/status.h"
#include "validation/json/value.h"

namespace vmfv::compiler {

// Applies the tokens in order, starting at `document`; no tokens give the
// document itself. Tokens still hold their "~0"/"~1" escapes.
//   - an array: the token is a decimal integer (optional sign, leading zeros
//     allowed) from 0 to length-1; else "Invalid array index '<token>'" or
//     "Out of bound array[0,<length>] index '<index>'";
//   - an object: "~1" becomes '/', then "~0" becomes '~'; the member must
//     exist, else "Object has no key '<unescaped token>'";
//   - anything else: "Invalid token reference '<token>'".
// The result points into the same tree as `document`.
Result<const json::Value*> evaluatePointer(const json::Value& document,
                                           std::span<const std::string> tokens);

}  // namespace vmfv::compiler
