// The canonical JSON text (json/canonical.h) of a value read where it lies in
// the document text: "const" and "enum" compare through it, and
// "uniqueItems" keys its elements by it.
//
//   std::string text;
//   CanonicalStatus s = writeCanonicalText(reader, valueStart, text, longestAllowedText);
//   if (s == CanonicalStatus::kOk && text == stored) ...
//
// With a limit, the work and the memory stay within a small multiple of the
// limit however large the value is: as soon as the text is known to exceed
// the limit the value is skipped and kTooLong returned. A member that a later
// member of the same name replaces does not count (the later value is the
// one that holds), so the answer is exact: kTooLong means the canonical text
// is longer than the limit. Iterative: nesting depth costs no stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "validation/document/text_reader.h"

namespace vmfv::document {

enum class CanonicalStatus : uint8_t {
  kOk,         // `out` holds the text
  kTooLong,    // longer than the limit
  kNoText,     // holds a number beyond the range of a double
  kMalformed,  // the text is not a whole value (it changed after the check)
};

// Replaces `out` with the canonical text of the value starting at v.
CanonicalStatus writeCanonicalText(const TextReader& reader, const char* v, std::string& out,
                                   size_t limit = SIZE_MAX);

}  // namespace vmfv::document
