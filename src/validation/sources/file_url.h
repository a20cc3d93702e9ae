// File URLs of absolute paths, and back. Pure functions for both path styles.
#pragma once

#include <string>
#include <string_view>

#include "support/status.h"

namespace vmfv::sources {

enum class PathStyle { kPosix, kDriveLetter };

// "file://" + path with '/' separators ('\' -> '/' and a leading '/' for the
// drive-letter style), every byte but ASCII letters, digits and - . _ ~ / :
// written as %XX (upper-case hex).
std::string fileUrlFromPath(std::string_view absolutePath, PathStyle style = PathStyle::kPosix);

// The loader's way back: the text form without "file://", percent-decoded as
// a query component ('+' is a space), then for the drive-letter style the
// first '/' removed and '/' -> '\'. A bad escape fails with
// invalid URL escape "%zz".
Result<std::string> pathFromFileUrl(std::string_view fileUrlText, PathStyle style = PathStyle::kPosix);

}  // namespace vmfv::sources
