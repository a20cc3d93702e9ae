// JSON references: URL texts parsed under RFC 3986, with the JSON pointer of
// their fragment. The text form is the key under which loaded documents are
// held.
//
//   Result<Reference> base = Reference::parse("file:///schemas/feed.json");
//   Result<Reference> r = Reference::parse("other.json#/definitions/a");
//   Reference abs = base.value().resolve(r.value());   // file:///schemas/other.json#/definitions/a
//   abs.text();            abs.pointer();   // {"definitions", "a"}
//
//   UrlSlices parts;                              // a yes/no check that builds nothing
//   if (Reference::parses("HTTP://h/a%7Bb", &parts)) parts.scheme;   // "HTTP"
//
// The parser is lenient where users write URLs loosely (a space in a path is
// kept and written back as %20; letters beyond ASCII pass) and strict where a
// text cannot mean anything sensible: control bytes, a malformed escape, a
// non-numeric port, an unclosed IPv6 bracket, a character that no host name
// may hold, a relative path whose first segment holds ':' (RFC 3986 section
// 4.2: it would read as a scheme).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/quote.h"  // the form of the texts in parse and Get failures
#include "support/status.h"
#include "uri/file_url.h"

namespace vmfv::uri {

struct Url {
  std::string scheme;        // lower case
  bool hasAuthority = false; // "//" followed the scheme (even with an empty authority)
  bool hasUser = false;
  std::string user;          // user information, as written
  std::string host;          // host with optional ":port", as written; brackets kept for IPv6
  std::string path;          // percent-decoded
  std::string rawPath;       // as written (escaped form)
  std::string opaque;        // for "scheme:rest" where rest does not begin with '/', the rest as written
  bool hasQuery = false;     // a '?' was written, even with nothing after it
  std::string query;         // as written, without '?'
  std::string fragment;      // percent-decoded, without '#'
};

// The parts of a text that parses, as slices of that text: the scheme as
// written (not lower-cased), nothing percent-decoded. A part that was not
// written is empty.
struct UrlSlices {
  std::string_view scheme;
  bool hasAuthority = false;
  bool hasUser = false;
  std::string_view user;
  std::string_view host;       // with optional ":port"; brackets kept for IPv6
  std::string_view rawPath;    // escaped form; empty when there is an opaque part
  std::string_view opaque;
  bool hasQuery = false;
  std::string_view query;
  std::string_view fragment;   // escaped form, without '#'
};

class Reference {
 public:
  // Failure text: parse "<text>": <reason>, the text quoted by quoteText().
  // Reasons:
  //   missing protocol scheme                       (the text begins with ':')
  //   invalid URL escape "%zz"                      (the '%' and at most two bytes after it)
  //   invalid port ":x" after host                  (':' and the rest of the host)
  //   missing ']' in host
  //   invalid character " " in host name
  //   invalid userinfo
  //   invalid control character in URL             (bytes 0x00-0x1F and 0x7F)
  //   first path segment in URL cannot contain colon
  // Never fails on a text that fileUrlFromPath() produced from an absolute path.
  static Result<Reference> parse(std::string_view text);

  // Whether parse(text) succeeds, decided by the same walk over the text but
  // without building anything: no allocation, no decoding, no failure text.
  // Meant for checks that run once per value of a large document. When the
  // text parses and `slices` is given, it receives the parts (valid as long
  // as `text` is).
  static bool parses(std::string_view text, UrlSlices* slices = nullptr);

  const Url& url() const { return url_; }
  bool isFullUrl() const;      // scheme and host both non-empty
  bool isFileScheme() const;   // scheme == "file"
  // Whether the path that a file URL names is absolute: for POSIX, the path
  // begins with '/'; for drive letters, see isAbsolutePath() below (an empty
  // host and a path "/C:/..." or "///server/share/...", or host + path
  // absolute by itself).
  bool hasFullFilePath(PathStyle style) const;
  // File scheme: a full file path; any other scheme: a full URL. Only a
  // canonical reference may be loaded.
  bool isCanonical(PathStyle style) const;

  // Tokens of the fragment's JSON pointer when the fragment begins with '/',
  // still holding "~0" and "~1"; empty otherwise. "#/" gives one empty token.
  const std::vector<std::string>& pointer() const { return pointer_; }

  // The text form: RFC 3986 section 5.3 recomposition. The scheme in lower
  // case; "//" and the authority when one was written; the path as written,
  // with bytes that a URI may not hold raw (space, non-ASCII, '"', '<', ...)
  // written as %XX; an opaque part as written (same escaping); '?' and the
  // query when the query is not empty; '#' and the fragment, escaped again,
  // when the fragment is not empty. parse(text()).text() == text().
  std::string text() const;
  std::string textWithoutFragment() const;
  Reference withoutFragment() const;

  // RFC 3986 section 5.2.2 resolution of `ref` against this base (this base's
  // fragment ignored), dot segments removed as in section 5.2.4. A base with
  // an opaque part ("urn:a:b") serves as the rootless path it is.
  Reference resolve(const Reference& ref) const;

 private:
  void setFragment(std::string fragment);

  Url url_;
  std::vector<std::string> pointer_;
};

// Whether a path is absolute in the given style. POSIX: it begins with '/'.
// Drive letters: "C:\..." or "C:/..." (a letter, ':' and a separator), or a
// network path "\\server\share..." (either separator).
bool isAbsolutePath(std::string_view path, PathStyle style);

}  // namespace vmfv::uri
