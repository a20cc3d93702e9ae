// The URI family goes through the same reference grammar that loads schemas,
// so a text that passes "uri" here is one that a "$ref" could use. The checks
// run once per string of a document that may hold millions of them, so they
// use the walk that only answers yes or no and builds no reference.
#include <string_view>

#include "validation/formats/internal/checks.h"
#include "uri/reference.h"

namespace vmfv::formats::internal {

namespace {

// RFC 3986 has no place for '\' anywhere in a URI, whatever the reference
// parser lets through.
bool hasBackslash(std::string_view text) { return text.find('\\') != std::string_view::npos; }

// The state of ^([^{]*({[^}]*})?)*$ read one byte at a time: outside a brace
// anything goes, inside one anything but '}' goes.
class BraceTracker {
 public:
  void take(char c) {
    if (inside_) {
      if (c == '}') inside_ = false;
    } else if (c == '{') {
      inside_ = true;
    }
  }
  bool closed() const { return !inside_; }

 private:
  bool inside_ = false;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// hasClosedBraces() of the percent-decoded path, decoding as it goes. The
// path comes from a text that parsed, so every '%' starts a complete escape.
bool hasClosedBracesDecoded(std::string_view rawPath) {
  BraceTracker braces;
  for (size_t i = 0; i < rawPath.size(); ++i) {
    char c = rawPath[i];
    if (c == '%' && i + 2 < rawPath.size()) {
      c = static_cast<char>(hexValue(rawPath[i + 1]) * 16 + hexValue(rawPath[i + 2]));
      i += 2;
    }
    braces.take(c);
  }
  return braces.closed();
}

}  // namespace

bool isAbsoluteUri(std::string_view text) {
  uri::UrlSlices parts;
  return !hasBackslash(text) && uri::Reference::parses(text, &parts) && !parts.scheme.empty();
}

bool isUriReference(std::string_view text) {
  return !hasBackslash(text) && uri::Reference::parses(text);
}

bool isUriTemplate(std::string_view text) {
  uri::UrlSlices parts;
  // Only the path carries template braces that we check; the query and the
  // fragment are left alone.
  return !hasBackslash(text) && uri::Reference::parses(text, &parts) && hasClosedBracesDecoded(parts.rawPath);
}

bool hasClosedBraces(std::string_view text) {
  BraceTracker braces;
  for (char c : text) braces.take(c);
  return braces.closed();
}

}  // namespace vmfv::formats::internal
