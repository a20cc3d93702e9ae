// File URLs of absolute paths, and back. Pure functions for both path styles,
// so that the drive-letter rules are tested on every system; the style
// defaults to that of the system the program runs on.
//
//   fileUrlFromPath("/home/ann/my feed.json", PathStyle::kPosix);  // file:///home/ann/my%20feed.json
//   fileUrlFromPath("C:\\feeds\\a.json", PathStyle::kDriveLetter);  // file:///C:/feeds/a.json
//   pathFromFileUrl("file:///data/a+b.json", PathStyle::kPosix).value();  // "/data/a b.json"
#pragma once

#include <string>
#include <string_view>

#include "support/path_rules.h"
#include "support/status.h"

namespace vmfv::uri {

// "file://" + path with '/' separators ('\' -> '/' and a leading '/' for the
// drive-letter style), every byte but ASCII letters, digits and - . _ ~ / :
// written as %XX (upper-case hex). The path must be absolute; a relative one
// gives a URL whose first element reads as a host.
std::string fileUrlFromPath(std::string_view absolutePath, PathStyle style = kNativePathStyle);

// The loader's way back: the text form without "file://" (or without "file:"
// for the authority-less form file:/home/ann/a.json), percent-decoded as a
// query component (%XX in either case; '+' is a space), then for the
// drive-letter style the first '/' removed and '/' -> '\'. A bad escape fails
// with invalid URL escape "%zz" (the '%' and at most two bytes after it).
// pathFromFileUrl(fileUrlFromPath(p, s), s) == p for every absolute p.
Result<std::string> pathFromFileUrl(std::string_view fileUrlText, PathStyle style = kNativePathStyle);

}  // namespace vmfv::uri
