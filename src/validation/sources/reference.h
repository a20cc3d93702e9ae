// JSON references: URL texts parsed under RFC 3986, with the JSON pointer of
// their fragment. The text form is the key under which loaded documents are
// held.
//
//   Result<Reference> base = Reference::parse("file:///schemas/feed.json");
//   Result<Reference> r = Reference::parse("other.json#/definitions/a");
//   Reference abs = base.value().resolve(r.value());   // file:///schemas/other.json#/definitions/a
//   abs.text();            abs.pointer();   // {"definitions", "a"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/status.h"

namespace vmfv::sources {

struct Url {
  std::string scheme;        // lower case
  bool hasAuthority = false; // "//" followed the scheme (even with an empty authority)
  bool hasUser = false;
  std::string user;          // user information, as written
  std::string host;          // host with optional ":port"; brackets kept for IPv6
  std::string path;          // percent-decoded
  std::string rawPath;       // as written (escaped form)
  std::string opaque;        // for "scheme:rest" where rest does not begin with '/', the rest as written
  std::string query;         // as written, without '?'
  std::string fragment;      // percent-decoded, without '#'
};

class Reference {
 public:
  // Failure text: parse "<text>": <reason>, the reasons being
  // invalid port ":x" after host | missing ']' in host | missing protocol scheme |
  // invalid URL escape "%zz" | ... (quoted parts escaped as Go-style %q).
  static Result<Reference> parse(std::string_view text);

  const Url& url() const { return url_; }
  bool isFullUrl() const;      // scheme and host both non-empty
  bool isFileScheme() const;   // scheme == "file"
  bool hasFullFilePath() const;  // POSIX rule: the path begins with '/'
  bool isCanonical() const;    // file scheme: full file path; otherwise: full URL

  // Tokens of the fragment's JSON pointer when the fragment begins with '/',
  // still holding "~0" and "~1"; empty otherwise.
  const std::vector<std::string>& pointer() const { return pointer_; }

  // The text form (RFC 3986 recomposition; empty query and fragment are not written).
  std::string text() const;
  std::string textWithoutFragment() const;
  Reference withoutFragment() const;

  // RFC 3986 section 5.2 resolution of `ref` against this base (this base's
  // fragment ignored).
  Reference resolve(const Reference& ref) const;

 private:
  Url url_;
  std::vector<std::string> pointer_;
};

// Double quotes around text with \" \\ and escapes for unprintable bytes,
// as used inside parse and Get failure texts.
std::string quoteText(std::string_view text);

}  // namespace vmfv::sources
