#include "uri/reference.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "support/quote.h"
#include "uri/internal/percent.h"

namespace vmfv::uri {

using internal::appendPercentByte;
using internal::findBadEscape;
using internal::isValidEscapeAt;
using internal::percentDecode;

namespace {

// Character classes by table: the parse walk asks for one per byte of a host
// and per byte written back, for every reference a document holds.
enum CharClass : uint8_t {
  kAlpha = 1,
  kDigit = 2,
  kUnreservedMark = 4,  // - . _ ~  (RFC 3986 section 2.3)
  kSubDelim = 8,        // RFC 3986 section 2.2
  kSchemeMark = 16,     // + - .
  kPathMark = 32,       // : @ /
};

constexpr std::array<uint8_t, 256> kCharClasses = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) bits |= kAlpha;
    if (c >= '0' && c <= '9') bits |= kDigit;
    table[c] = bits;
  }
  for (unsigned char c : std::string_view("-._~")) table[c] |= kUnreservedMark;
  for (unsigned char c : std::string_view("!$&'()*+,;=")) table[c] |= kSubDelim;
  for (unsigned char c : std::string_view("+-.")) table[c] |= kSchemeMark;
  for (unsigned char c : std::string_view(":@/")) table[c] |= kPathMark;
  return table;
}();

bool hasClass(unsigned char c, uint8_t classes) { return (kCharClasses[c] & classes) != 0; }

bool isAlpha(unsigned char c) { return hasClass(c, kAlpha); }
bool isDigit(unsigned char c) { return hasClass(c, kDigit); }
bool isUnreserved(unsigned char c) { return hasClass(c, kAlpha | kDigit | kUnreservedMark); }
bool isSubDelim(unsigned char c) { return hasClass(c, kSubDelim); }
bool isSchemeChar(unsigned char c) { return hasClass(c, kAlpha | kDigit | kSchemeMark); }

// pchar without pct-encoded (RFC 3986 section 3.3), plus '/': what a path may
// hold raw.
bool isPathChar(unsigned char c) { return hasClass(c, kAlpha | kDigit | kUnreservedMark | kSubDelim | kPathMark); }

// Query and fragment also admit '?' (RFC 3986 sections 3.4, 3.5).
bool isQueryChar(unsigned char c) { return isPathChar(c) || c == '?'; }

// Bytes 0x00-0x1F or 0x7F. Every reference is scanned whole before anything
// else, so the scan takes eight bytes at a time: (w - n * ones) & ~w & high
// is non-zero exactly when some byte of w is below n (n <= 0x80), and 0x7F
// is the zero byte of w ^ (0x7F * ones).
bool hasControlByte(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    uint64_t del = w ^ (kOnes * 0x7F);
    if ((((w - kOnes * 0x20) & ~w) | ((del - kOnes) & ~del)) & kHigh) return true;
  }
  for (; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Copies an escaped component, keeping complete %XX escapes as written and
// writing every byte that the component may not hold raw as %XX. A text that
// is already a valid component comes out unchanged.
void appendEscapedRaw(std::string& out, std::string_view raw, bool (*allowed)(unsigned char)) {
  for (size_t i = 0; i < raw.size(); ++i) {
    auto c = static_cast<unsigned char>(raw[i]);
    if (c == '%' && isValidEscapeAt(raw, i)) {
      out.append(raw.substr(i, 3));
      i += 2;
    } else if (allowed(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      appendPercentByte(out, c);
    }
  }
}

// Encodes a decoded component: '%' is data here, so it is escaped too.
void appendEncoded(std::string& out, std::string_view decoded, bool (*allowed)(unsigned char)) {
  for (unsigned char c : decoded) {
    if (allowed(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      appendPercentByte(out, c);
    }
  }
}

std::string parseFailure(std::string_view text, std::string_view reason) {
  std::string message = "parse ";
  message += quoteText(text);
  message += ": ";
  message += reason;
  return message;
}

// RFC 3986 section 5.2.4, in one pass: each byte of the input is copied to the
// output at most once and removed from it at most once, so hostile inputs such
// as "/../../../.." of any length stay linear.
std::string removeDotSegments(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  auto popLastSegment = [&out] {
    size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos ? 0 : slash);
  };
  size_t i = 0;
  const size_t n = in.size();
  auto at = [&](size_t k, std::string_view s) { return in.substr(k, s.size()) == s; };
  while (i < n) {
    if (at(i, "../")) {  // A
      i += 3;
    } else if (at(i, "./")) {  // A
      i += 2;
    } else if (at(i, "/./")) {  // B: "/./" -> "/"
      i += 2;
    } else if (i + 2 == n && at(i, "/.")) {  // B: trailing "/." -> "/"
      out.push_back('/');
      i = n;
    } else if (at(i, "/../")) {  // C: "/../" -> "/"
      i += 3;
      popLastSegment();
    } else if (i + 3 == n && at(i, "/..")) {  // C: trailing "/.." -> "/"
      popLastSegment();
      out.push_back('/');
      i = n;
    } else if ((n - i == 1 && in[i] == '.') || (n - i == 2 && at(i, ".."))) {  // D
      i = n;
    } else {  // E: move the first segment, with its leading '/', to the output
      size_t end = in.find('/', in[i] == '/' ? i + 1 : i);
      if (end == std::string_view::npos) end = n;
      out.append(in.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// RFC 3986 section 5.2.3.
std::string mergePaths(const Url& base, std::string_view refPath) {
  std::string_view basePath = base.opaque.empty() ? std::string_view(base.rawPath) : std::string_view(base.opaque);
  if (base.hasAuthority && basePath.empty()) {
    std::string merged = "/";
    merged += refPath;
    return merged;
  }
  size_t slash = basePath.rfind('/');
  std::string merged(slash == std::string_view::npos ? std::string_view() : basePath.substr(0, slash + 1));
  merged += refPath;
  return merged;
}

}  // namespace

bool isAbsolutePath(std::string_view path, PathStyle style) {
  if (style == PathStyle::kPosix) return !path.empty() && path[0] == '/';
  auto isSep = [](char c) { return c == '/' || c == '\\'; };
  if (path.size() >= 3 && isAlpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && isSep(path[2])) {
    return true;
  }
  // A network path needs a server and a share: \\server\share.
  if (path.size() < 5 || !isSep(path[0]) || !isSep(path[1])) return false;
  size_t i = 2;
  size_t serverEnd = i;
  while (serverEnd < path.size() && !isSep(path[serverEnd])) ++serverEnd;
  if (serverEnd == i || serverEnd + 1 >= path.size()) return false;
  return !isSep(path[serverEnd + 1]);
}

namespace {

// Why a text does not parse. The details are slices of the text, so the walk
// that finds a fault allocates nothing; only parse() words it.
enum class FaultKind : uint8_t {
  kNone,
  kControlCharacter,
  kMissingScheme,
  kBadEscape,       // detail: the '%' and at most two bytes after it
  kBadPort,         // detail: the port text, from its ':' (or whatever follows ']')
  kMissingBracket,
  kBadHostCharacter,  // detail: the one byte
  kBadUserinfo,
  kColonInFirstSegment,
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::string_view detail;
};

Fault badEscapeIn(std::string_view component) {
  size_t bad = findBadEscape(component);
  if (bad == std::string_view::npos) return {};
  return {FaultKind::kBadEscape, internal::faultyEscapeAt(component, bad)};
}

// The one grammar walk behind both parse() and parses(): splits the text into
// slices and finds the first fault, in the order in which parse() reports
// them.
Fault walkReference(std::string_view text, UrlSlices& url) {
  if (hasControlByte(text)) return {FaultKind::kControlCharacter, {}};
  std::string_view rest = text;

  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = rest.substr(hash + 1);
    if (Fault f = badEscapeIn(url.fragment); f.kind != FaultKind::kNone) return f;
    rest = rest.substr(0, hash);
  }
  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = rest.substr(question + 1);
    if (Fault f = badEscapeIn(url.query); f.kind != FaultKind::kNone) return f;
    url.hasQuery = true;
    rest = rest.substr(0, question);
  }

  if (!rest.empty() && rest[0] == ':') return {FaultKind::kMissingScheme, {}};
  if (!rest.empty() && isAlpha(static_cast<unsigned char>(rest[0]))) {
    size_t i = 1;
    while (i < rest.size() && isSchemeChar(static_cast<unsigned char>(rest[i]))) ++i;
    if (i < rest.size() && rest[i] == ':') {
      url.scheme = rest.substr(0, i);
      rest = rest.substr(i + 1);
    }
  }

  if (!url.scheme.empty() && !rest.empty() && rest[0] != '/') {
    if (Fault f = badEscapeIn(rest); f.kind != FaultKind::kNone) return f;
    url.opaque = rest;
    return {};
  }

  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    url.hasAuthority = true;

    std::string_view host = authority;
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view user = authority.substr(0, at);
      for (unsigned char c : user) {
        if (!(isUnreserved(c) || isSubDelim(c) || c == ':' || c == '%' || c >= 0x80)) {
          return {FaultKind::kBadUserinfo, {}};
        }
      }
      if (Fault f = badEscapeIn(user); f.kind != FaultKind::kNone) return f;
      url.hasUser = true;
      url.user = user;
      host = authority.substr(at + 1);
    }

    std::string_view name = host;
    std::string_view port;
    if (!host.empty() && host[0] == '[') {
      size_t close = host.find(']');
      if (close == std::string_view::npos) return {FaultKind::kMissingBracket, {}};
      name = host.substr(0, close + 1);
      port = host.substr(close + 1);
      if (!port.empty() && port[0] != ':') return {FaultKind::kBadPort, port};
      for (size_t k = 1; k + 1 < name.size(); ++k) {
        auto c = static_cast<unsigned char>(name[k]);
        // Hex digits, ':' and '.' of IPv6, the "v1.x" of IPvFuture and the
        // "%25" zone of RFC 6874.
        if (!(isUnreserved(c) || isSubDelim(c) || c == ':' || c == '%')) {
          return {FaultKind::kBadHostCharacter, name.substr(k, 1)};
        }
      }
    } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      // The port follows the last ':'; a ':' left in the name before it is
      // then refused as a host-name character.
      name = host.substr(0, colon);
      port = host.substr(colon);
    }
    for (size_t k = 1; k < port.size(); ++k) {
      if (!isDigit(static_cast<unsigned char>(port[k]))) return {FaultKind::kBadPort, port};
    }
    if (name.empty() || name[0] != '[') {
      for (size_t k = 0; k < name.size(); ++k) {
        auto c = static_cast<unsigned char>(name[k]);
        // Bytes beyond ASCII pass: internationalised names are written raw.
        if (!(isUnreserved(c) || isSubDelim(c) || c == '%' || c >= 0x80)) {
          return {FaultKind::kBadHostCharacter, name.substr(k, 1)};
        }
      }
    }
    if (Fault f = badEscapeIn(name); f.kind != FaultKind::kNone) return f;
    url.host = host;
  } else if (url.scheme.empty()) {
    // RFC 3986 section 4.2: "a:b" is a scheme; "1a:b" or "x y:z" would be
    // read back as something else, so such a relative path is refused.
    std::string_view firstSegment = rest.substr(0, rest.find('/'));
    if (firstSegment.find(':') != std::string_view::npos) return {FaultKind::kColonInFirstSegment, {}};
  }

  if (Fault f = badEscapeIn(rest); f.kind != FaultKind::kNone) return f;
  url.rawPath = rest;
  return {};
}

std::string faultReason(const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::kNone: break;
    case FaultKind::kControlCharacter: return "invalid control character in URL";
    case FaultKind::kMissingScheme: return "missing protocol scheme";
    case FaultKind::kBadEscape: return "invalid URL escape " + quoteText(fault.detail);
    case FaultKind::kBadPort: return "invalid port " + quoteText(fault.detail) + " after host";
    case FaultKind::kMissingBracket: return "missing ']' in host";
    case FaultKind::kBadHostCharacter: return "invalid character " + quoteText(fault.detail) + " in host name";
    case FaultKind::kBadUserinfo: return "invalid userinfo";
    case FaultKind::kColonInFirstSegment: return "first path segment in URL cannot contain colon";
  }
  return {};
}

}  // namespace

bool Reference::parses(std::string_view text, UrlSlices* slices) {
  UrlSlices local;
  return walkReference(text, slices != nullptr ? *slices : local).kind == FaultKind::kNone;
}

Result<Reference> Reference::parse(std::string_view text) {
  UrlSlices parts;
  if (Fault fault = walkReference(text, parts); fault.kind != FaultKind::kNone) {
    return Status::failure(parseFailure(text, faultReason(fault)));
  }
  Reference ref;
  Url& url = ref.url_;
  url.scheme = lowerAscii(parts.scheme);
  url.hasAuthority = parts.hasAuthority;
  url.hasUser = parts.hasUser;
  url.user = std::string(parts.user);
  url.host = std::string(parts.host);
  url.rawPath = std::string(parts.rawPath);
  url.path = percentDecode(parts.rawPath);
  url.opaque = std::string(parts.opaque);
  url.hasQuery = parts.hasQuery;
  url.query = std::string(parts.query);
  ref.setFragment(percentDecode(parts.fragment));
  return ref;
}

void Reference::setFragment(std::string fragment) {
  url_.fragment = std::move(fragment);
  pointer_.clear();
  std::string_view f = url_.fragment;
  if (f.empty() || f[0] != '/') return;
  size_t start = 1;
  for (;;) {
    size_t slash = f.find('/', start);
    pointer_.emplace_back(f.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
}

bool Reference::isFullUrl() const { return !url_.scheme.empty() && !url_.host.empty(); }

bool Reference::isFileScheme() const { return url_.scheme == "file"; }

bool Reference::hasFullFilePath(PathStyle style) const {
  if (style == PathStyle::kPosix) return isAbsolutePath(url_.path, style);
  if (url_.host.empty() && !url_.path.empty() && url_.path[0] == '/') {
    return isAbsolutePath(std::string_view(url_.path).substr(1), style);
  }
  return isAbsolutePath(url_.host + url_.path, style);
}

bool Reference::isCanonical(PathStyle style) const {
  return isFileScheme() ? hasFullFilePath(style) : isFullUrl();
}

std::string Reference::textWithoutFragment() const {
  std::string out;
  out.reserve(url_.scheme.size() + url_.host.size() + url_.rawPath.size() + url_.opaque.size() +
              url_.query.size() + 8);
  if (!url_.scheme.empty()) {
    out += url_.scheme;
    out.push_back(':');
  }
  if (!url_.opaque.empty()) {
    appendEscapedRaw(out, url_.opaque, isPathChar);
  } else {
    if (url_.hasAuthority) {
      out += "//";
      if (url_.hasUser) {
        out += url_.user;
        out.push_back('@');
      }
      out += url_.host;
      if (!url_.rawPath.empty() && url_.rawPath[0] != '/') out.push_back('/');
    } else if (url_.rawPath.substr(0, 2) == "//") {
      // Without an authority a path may not begin with "//" (it would read
      // as one); "/." keeps the meaning (RFC 3986 section 5.2.4 erratum).
      out += "/.";
    } else if (url_.scheme.empty()) {
      std::string_view firstSegment = std::string_view(url_.rawPath).substr(0, url_.rawPath.find('/'));
      if (firstSegment.find(':') != std::string_view::npos) out += "./";  // RFC 3986 section 4.2
    }
    appendEscapedRaw(out, url_.rawPath, isPathChar);
  }
  if (!url_.query.empty()) {
    out.push_back('?');
    appendEscapedRaw(out, url_.query, isQueryChar);
  }
  return out;
}

std::string Reference::text() const {
  std::string out = textWithoutFragment();
  if (!url_.fragment.empty()) {
    out.push_back('#');
    appendEncoded(out, url_.fragment, isQueryChar);
  }
  return out;
}

Reference Reference::withoutFragment() const {
  Reference copy = *this;
  copy.setFragment(std::string());
  return copy;
}

Reference Reference::resolve(const Reference& ref) const {
  const Url& base = url_;
  const Url& r = ref.url_;
  Reference target;
  Url& t = target.url_;
  auto copyAuthority = [&t](const Url& from) {
    t.hasAuthority = from.hasAuthority;
    t.hasUser = from.hasUser;
    t.user = from.user;
    t.host = from.host;
  };
  auto copyQuery = [&t](const Url& from) {
    t.hasQuery = from.hasQuery;
    t.query = from.query;
  };

  if (!r.scheme.empty()) {
    t.scheme = r.scheme;
    copyAuthority(r);
    t.opaque = r.opaque;
    t.rawPath = removeDotSegments(r.rawPath);
    copyQuery(r);
  } else {
    t.scheme = base.scheme;
    if (r.hasAuthority) {
      copyAuthority(r);
      t.rawPath = removeDotSegments(r.rawPath);
      copyQuery(r);
    } else {
      copyAuthority(base);
      if (r.rawPath.empty()) {
        t.opaque = base.opaque;
        t.rawPath = base.rawPath;
        copyQuery(r.hasQuery ? r : base);
      } else {
        t.rawPath = removeDotSegments(r.rawPath[0] == '/' ? std::string(r.rawPath) : mergePaths(base, r.rawPath));
        copyQuery(r);
      }
    }
  }
  t.path = percentDecode(t.rawPath);
  target.setFragment(r.fragment);
  return target;
}

}  // namespace vmfv::uri
