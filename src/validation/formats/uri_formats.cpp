// The URI family goes through the same reference grammar that loads schemas,
// so a text that passes "uri" here is one that a "$ref" could use. The checks
// run once per string of a document that may hold millions of them, so they
// use the walk that only answers yes or no and builds no reference.
#include <array>
#include <cstdint>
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

// Byte classes of the common shape of a URI in a feed, scheme://host/path:
// the bytes that may stand in each part without anything to look into
// (no '%' escape, '?', '#', '@', ':' in the host, brackets, spaces or
// control bytes).
enum : uint8_t { kSchemeByte = 1, kHostByte = 2, kPathByte = 4 };

constexpr std::array<uint8_t, 256> kPlainBytes = [] {
  std::array<uint8_t, 256> table{};
  auto mark = [&](std::string_view bytes, uint8_t bits) {
    for (unsigned char c : bytes) table[c] |= bits;
  };
  constexpr std::string_view kAlnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  mark(kAlnum, kSchemeByte | kHostByte | kPathByte);
  mark("+-.", kSchemeByte);
  mark("-._~!$&'()*+,;=", kHostByte | kPathByte);  // unreserved and sub-delims
  mark(":@/", kPathByte);
  return table;
}();

// Whether the text is scheme://host followed by nothing or by a path, a
// query and a fragment of plain bytes: such a text is an absolute URI, and
// most are. Anything else (false) is for the whole grammar to judge.
bool isPlainAbsoluteUri(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  auto run = [&](uint8_t bits) {
    const unsigned char* from = p;
    while (p != end && (kPlainBytes[*p] & bits) != 0) ++p;
    return p != from;
  };
  if (p == end || !((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')) return false;
  if (!run(kSchemeByte) || end - p < 3 || p[0] != ':' || p[1] != '/' || p[2] != '/') return false;
  p += 3;
  if (!run(kHostByte)) return false;
  if (p != end && *p == '/') run(kPathByte);
  // RFC 3986: query and fragment are pchar, '/' and '?'.
  if (p != end && *p == '?') {
    ++p;
    while (p != end && ((kPlainBytes[*p] & kPathByte) != 0 || *p == '?')) ++p;
  }
  if (p != end && *p == '#') {
    ++p;
    while (p != end && ((kPlainBytes[*p] & kPathByte) != 0 || *p == '?')) ++p;
  }
  return p == end;
}

}  // namespace

bool isAbsoluteUri(std::string_view text) {
  if (isPlainAbsoluteUri(text)) return true;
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
