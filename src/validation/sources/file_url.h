// File URLs of absolute paths, and back. Pure functions for both path styles,
// so that the drive-letter rules are tested on every system.
//
//   fileUrlFromPath("/home/ann/my feed.json");            // file:///home/ann/my%20feed.json
//   fileUrlFromPath("C:\\feeds\\a.json", PathStyle::kDriveLetter);  // file:///C:/feeds/a.json
//   pathFromFileUrl("file:///data/a+b.json").value();     // "/data/a b.json"
#pragma once

#include <string>
#include <string_view>

#include "support/status.h"

namespace vmfv::sources {

enum class PathStyle {
  kPosix,        // "/home/ann/feed.json"
  kDriveLetter,  // "C:\feeds\feed.json", "\\server\share\feed.json"
};

// The style of the system we run on.
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::kDriveLetter;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::kPosix;
#endif

// "file://" + path with '/' separators ('\' -> '/' and a leading '/' for the
// drive-letter style), every byte but ASCII letters, digits and - . _ ~ / :
// written as %XX (upper-case hex). The path must be absolute; a relative one
// gives a URL whose first element reads as a host.
std::string fileUrlFromPath(std::string_view absolutePath, PathStyle style = PathStyle::kPosix);

// The loader's way back: the text form without "file://" (or without "file:"
// for the authority-less form file:/home/ann/a.json), percent-decoded as a
// query component (%XX in either case; '+' is a space), then for the
// drive-letter style the first '/' removed and '/' -> '\'. A bad escape fails
// with invalid URL escape "%zz" (the '%' and at most two bytes after it).
// pathFromFileUrl(fileUrlFromPath(p, s), s) == p for every absolute p.
Result<std::string> pathFromFileUrl(std::string_view fileUrlText, PathStyle style = PathStyle::kPosix);

}  // namespace vmfv::sources
