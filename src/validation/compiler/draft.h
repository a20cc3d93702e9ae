// Drafts: which JSON Schema draft a document declares through its "$schema",
// and the rank tests that the keyword checks ask of a node's draft.
//
//   Result<std::optional<Draft>> d = declaredDraft(document.root());
//   if (!d.ok()) return d.error();            // only the root document reports this
//   Draft draft = d.value().value_or(Draft::kCombined);
#pragma once

#include <optional>
#include <string_view>

#include "support/status.h"
#include "validation/compiler/schema_node.h"
#include "validation/json/value.h"

namespace vmfv::compiler {

// The combined draft ranks above draft 7, so it passes both tests.
inline bool isDraft6OrLater(Draft draft) { return draft >= Draft::kDraft6; }
inline bool isDraft7OrLater(Draft draft) { return draft >= Draft::kDraft7; }

// The meta-schema address of draft 4, 6 or 7, without the trailing '#'
// ("http://json-schema.org/draft-07/schema"); empty for the combined draft.
std::string_view metaSchemaAddress(Draft draft);

// The draft whose meta-schema address equals the text form byte for byte, or
// nullopt. The https scheme, a trailing '/' or a host in capitals do not match.
std::optional<Draft> draftForAddress(std::string_view textForm);

// The draft a document declares:
//   - a boolean, or an object without "$schema": nullopt (no draft);
//   - a "$schema" text whose text form is a meta-schema address: that draft;
//     any other text that parses: nullopt;
// Failures: "schema is invalid" for a value that is neither an object nor a
// boolean, "$schema must be of type string" for a "$schema" that is no text,
// and the parse failure of a text that is no URL reference.
Result<std::optional<Draft>> declaredDraft(const json::Value& document);

}  // namespace vmfv::compiler
