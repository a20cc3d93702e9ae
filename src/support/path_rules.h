// The lexical rules of file paths, for both styles of path the program meets:
// POSIX paths and the drive-letter paths of Windows. Pure functions, so that
// the rules of each style are tested on every system; the style of the
// system the program was built for is kNativePathStyle.
//
//   cleanPath("a//b/../c", PathStyle::kPosix);                    // "a/c"
//   cleanPath("C:/feeds\\.\\x\\..\\a.json", PathStyle::kDriveLetter);  // "C:\feeds\a.json"
//   directoryPart("out\\copy.json", PathStyle::kDriveLetter);      // "out"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vmfv {

enum class PathStyle {
  kPosix,        // "/home/ann/feed.json": one root, separator '/'
  kDriveLetter,  // "C:\feeds\feed.json", "\\server\share\feed.json": separators '\' and '/'
};

// The style of the system the program runs on (set by the platform layer).
extern const PathStyle kNativePathStyle;

// Whether the byte separates path elements in the style.
inline bool isPathSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::kDriveLetter && c == '\\');
}

// The length of the part of the path that names where it starts and that
// cleaning never touches: for POSIX 1 when the path begins with '/', else 0;
// for drive letters the drive ("C:") or the server and share of a network
// path ("\\server\share"), followed by one separator when the path is rooted
// ("C:\", "\\server\share\", or "\" alone for the root of the current drive).
size_t pathRootLength(std::string_view path, PathStyle style);

// Lexical clean-up: repeated separators folded, "." elements removed, ".."
// taken back against the element before it (and dropped at a root), no
// trailing separator but a root's. "" gives "."; a drive without a rooted
// path gives the drive and "." ("C:" -> "C:."). Drive-letter paths come out
// with '\' separators only.
std::string cleanPath(std::string_view path, PathStyle style = kNativePathStyle);

// Everything before the last separator of the path, cleaned (the root itself
// when that separator belongs to the root); "." when the path has none.
std::string directoryPart(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace vmfv
