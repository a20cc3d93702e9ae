#include "validation/sources/loader.h"

#include <utility>

#include "support/quote.h"
#include "uri/file_url.h"
#include "validation/sources/internal/metaschemas.h"

namespace vmfv::sources {

std::optional<std::string_view> builtinMetaSchema(std::string_view address) {
  // Exact text only: the https form, a trailing '/' or a host in capitals is
  // another address and is fetched like any other.
  if (address == "http://json-schema.org/draft-04/schema") return internal::metaSchemaDraft04();
  if (address == "http://json-schema.org/draft-06/schema") return internal::metaSchemaDraft06();
  if (address == "http://json-schema.org/draft-07/schema") return internal::metaSchemaDraft07();
  return std::nullopt;
}

bool SourceLoader::fetchesOverNetwork(const uri::Reference& ref) {
  return !ref.isFileScheme() && !builtinMetaSchema(ref.textWithoutFragment());
}

Result<std::unique_ptr<json::Document>> SourceLoader::load(std::string_view sourceText) const {
  Result<uri::Reference> ref = uri::Reference::parse(sourceText);
  if (!ref.ok()) return ref.error();
  return load(ref.value());
}

Result<std::unique_ptr<json::Document>> SourceLoader::load(const uri::Reference& ref) const {
  Result<Bytes> bytes = fetch(ref);
  if (!bytes.ok()) return bytes.error();
  Result<std::unique_ptr<json::Document>> document = json::decode(std::move(bytes.value()));
  if (document.ok() || document.place() == nullptr) return document;
  // The decoder places a fault in its text; the document is named here: a
  // file by its path, anything else by its address.
  FailurePlace place = *document.place();
  place.document = ref.textWithoutFragment();
  if (ref.isFileScheme()) {
    Result<std::string> path = uri::pathFromFileUrl(place.document, fs_.pathStyle());
    if (path.ok()) place.document = std::move(path.value());
  }
  return Status::failure(document.message()).at(std::move(place));
}

Result<Bytes> SourceLoader::fetch(const uri::Reference& ref) const {
  // A whole document is always loaded; the pointer is applied by the caller.
  const std::string text = ref.textWithoutFragment();

  if (ref.isFileScheme()) {
    Result<std::string> path = uri::pathFromFileUrl(text, fs_.pathStyle());
    if (!path.ok()) return path.error();
    // A schema is read whole and decoded: it must be a regular file (a
    // device may never end, a named pipe may never open) within the
    // ceiling of a response body.
    return fs_.mapRegularFile(path.value(), kMaxBodyBytes);
  }

  if (std::optional<std::string_view> builtin = builtinMetaSchema(text)) {
    return Bytes(std::string(*builtin));
  }

  Result<HttpResponse> response = http_.get(text);
  if (!response.ok()) return Status::failure("Get " + quoteText(text) + ": " + response.message());
  if (response.value().status != 200) return Status::failure(badStatusText_(response.value().statusText));
  return Bytes(std::move(response.value().body));
}

}  // namespace vmfv::sources
