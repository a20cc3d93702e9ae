#include "support/path_rules.h"

#include <vector>

namespace vmfv {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

size_t pathRootLength(std::string_view path, PathStyle style) {
  auto sep = [style](char c) { return isPathSeparator(c, style); };
  if (style == PathStyle::kDriveLetter) {
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') {
      return path.size() > 2 && sep(path[2]) ? 3 : 2;
    }
    // \\server\share: both names non-empty. Anything shorter is no network
    // path and counts as rooted at the current drive.
    if (path.size() >= 2 && sep(path[0]) && sep(path[1])) {
      size_t serverEnd = 2;
      while (serverEnd < path.size() && !sep(path[serverEnd])) ++serverEnd;
      if (serverEnd > 2 && serverEnd < path.size()) {
        size_t shareEnd = serverEnd + 1;
        while (shareEnd < path.size() && !sep(path[shareEnd])) ++shareEnd;
        if (shareEnd > serverEnd + 1) return shareEnd < path.size() ? shareEnd + 1 : shareEnd;
      }
    }
  }
  return !path.empty() && sep(path[0]) ? 1 : 0;
}

std::string cleanPath(std::string_view path, PathStyle style) {
  if (path.empty()) return ".";
  const char separator = style == PathStyle::kDriveLetter ? '\\' : '/';
  const size_t rootLength = pathRootLength(path, style);
  const bool rooted = rootLength > 0 && isPathSeparator(path[rootLength - 1], style);

  std::string out;
  out.reserve(path.size());
  for (char c : path.substr(0, rootLength)) out.push_back(isPathSeparator(c, style) ? separator : c);

  std::vector<std::string_view> parts;
  size_t i = rootLength;
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !isPathSeparator(path[j], style)) ++j;
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
      // skip
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back(separator);
    out.append(parts[k]);
  }
  if (parts.empty() && !rooted) {
    // Nothing but a drive ("C:") or nothing at all: the current directory
    // there. A network share alone ("\\server\share") is already a place.
    const bool share = rootLength > 2 && isPathSeparator(path[0], style);
    if (!share) out.push_back('.');
  }
  return out;
}

std::string directoryPart(std::string_view path, PathStyle style) {
  size_t last = path.size();
  while (last > 0 && !isPathSeparator(path[last - 1], style)) --last;
  if (last == 0) return ".";
  // The separator stays, so that a directory part that is a root ("/",
  // "C:\") is not cleaned into something else.
  return cleanPath(path.substr(0, last), style);
}

}  // namespace vmfv
