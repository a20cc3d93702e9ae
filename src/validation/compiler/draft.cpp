/*
 * Ties drafts to their meta-schema addresses through one small table that is searched in both
 * directions. To find a document's draft, the "$schema" value is checked for its type, parsed as a
 * URL reference and looked up by its text form. An address that parses but is not in the table is
 * no fault: the document just counts as declaring no draft.
 */
#include "validation/compiler/draft.h"

#include <array>

#include "validation/compiler/internal/messages.h"
#include "uri/reference.h"

namespace vmfv::compiler {
namespace {

struct Address {
  Draft draft;
  std::string_view text;
};

// The combined draft has no row, so looking it up ends in the empty text.
constexpr std::array<Address, 3> kAddresses = {{
    {Draft::kDraft4, "http://json-schema.org/draft-04/schema"},
    {Draft::kDraft6, "http://json-schema.org/draft-06/schema"},
    {Draft::kDraft7, "http://json-schema.org/draft-07/schema"},
}};

}  // namespace

std::string_view metaSchemaAddress(Draft draft) {
  for (const Address& a : kAddresses) {
    if (a.draft == draft) return a.text;
  }
  return {};
}

std::optional<Draft> draftForAddress(std::string_view textForm) {
  for (const Address& a : kAddresses) {
    if (a.text == textForm) return a.draft;
  }
  return std::nullopt;
}

Result<std::optional<Draft>> declaredDraft(const json::Value& document) {
  using NoDraft = std::optional<Draft>;
  if (document.isBoolean()) return NoDraft();
  if (!document.isObject()) return Status::failure("schema is invalid");
  const json::Value* schema = document.find("$schema");
  if (schema == nullptr) return NoDraft();
  if (!schema->isString()) {
    return Status::failure(internal::message("must_be_type", {{"key", "$schema"}, {"type", "string"}}));
  }
  Result<uri::Reference> ref = uri::Reference::parse(schema->string());
  if (!ref.ok()) return ref.error();
  // The text form drops an empty fragment, so ".../schema#" matches too.
  return draftForAddress(ref.value().text());
}

}  // namespace vmfv::compiler
