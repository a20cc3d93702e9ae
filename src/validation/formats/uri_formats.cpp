// The URI family goes through the same reference parser that loads schemas,
// so a text that passes "uri" here is one that a "$ref" could use.
#include <string_view>

#include "validation/formats/internal/checks.h"
#include "validation/sources/reference.h"

namespace vmfv::formats::internal {

namespace {

// RFC 3986 has no place for '\' anywhere in a URI, whatever the reference
// parser lets through.
bool hasBackslash(std::string_view text) { return text.find('\\') != std::string_view::npos; }

}  // namespace

bool isAbsoluteUri(std::string_view text) {
  if (hasBackslash(text)) return false;
  Result<sources::Reference> ref = sources::Reference::parse(text);
  return ref.ok() && !ref.value().url().scheme.empty();
}

bool isUriReference(std::string_view text) {
  return !hasBackslash(text) && sources::Reference::parse(text).ok();
}

bool isUriTemplate(std::string_view text) {
  if (hasBackslash(text)) return false;
  Result<sources::Reference> ref = sources::Reference::parse(text);
  // Only the path carries template braces that we check; the query and the
  // fragment are left alone.
  return ref.ok() && hasClosedBraces(ref.value().url().path);
}

bool hasClosedBraces(std::string_view text) {
  bool insideBraces = false;
  for (char c : text) {
    if (insideBraces) {
      if (c == '}') insideBraces = false;
    } else if (c == '{') {
      insideBraces = true;
    }
  }
  return !insideBraces;
}

}  // namespace vmfv::formats::internal
