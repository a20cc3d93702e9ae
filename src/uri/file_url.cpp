#include "uri/file_url.h"

#include <algorithm>

#include "support/quote.h"
#include "uri/internal/percent.h"
#include "uri/reference.h"

namespace vmfv::uri {

namespace {

// The bytes a file URL keeps as they are. Everything else, '+' '#' '?' '%'
// and every byte beyond ASCII included, is escaped, so that the loader's
// query-style decoding ('+' -> space) gives the same path back.
bool keepsRaw(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
}

constexpr std::string_view kFileScheme = "file:";
constexpr std::string_view kFileSchemeWithAuthority = "file://";

}  // namespace

std::string fileUrlFromPath(std::string_view absolutePath, PathStyle style) {
  std::string url;
  url.reserve(kFileSchemeWithAuthority.size() + 1 + absolutePath.size() + absolutePath.size() / 4);
  url += kFileSchemeWithAuthority;
  if (style == PathStyle::kDriveLetter) url.push_back('/');
  for (unsigned char c : absolutePath) {
    if (style == PathStyle::kDriveLetter && c == '\\') c = '/';
    if (keepsRaw(c)) {
      url.push_back(static_cast<char>(c));
    } else {
      internal::appendPercentByte(url, c);
    }
  }
  return url;
}

Result<std::string> pathFromFileUrl(std::string_view fileUrlText, PathStyle style) {
  std::string_view rest = fileUrlText;
  if (rest.substr(0, kFileSchemeWithAuthority.size()) == kFileSchemeWithAuthority) {
    rest.remove_prefix(kFileSchemeWithAuthority.size());
  } else if (rest.substr(0, kFileScheme.size()) == kFileScheme) {
    // file:/home/ann/a.json (RFC 8089 section 2, no authority) names
    // /home/ann/a.json.
    rest.remove_prefix(kFileScheme.size());
  }
  if (size_t bad = internal::findBadEscape(rest); bad != std::string_view::npos) {
    return Status::failure("invalid URL escape " + quoteText(internal::faultyEscapeAt(rest, bad)));
  }
  std::string path = internal::percentDecode(rest, /*plusIsSpace=*/true);
  if (style == PathStyle::kDriveLetter) {
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    std::replace(path.begin(), path.end(), '/', '\\');
  }
  return path;
}

}  // namespace vmfv::uri
