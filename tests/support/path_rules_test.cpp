/*
 * Checks path handling that works on the text alone, under POSIX rules and under Windows
 * drive-letter rules. Each row names its own style, so both sets of rules run on whatever system
 * builds the tests. The three tables share one notion of a root: its length is measured first,
 * cleaning never climbs above it, and a directory that is nothing but a root with a separator
 * keeps that separator.
 */
#include "support/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace vmfv {
namespace {

constexpr PathStyle kPosix = PathStyle::kPosix;
constexpr PathStyle kDrive = PathStyle::kDriveLetter;

// The length counts the root's bytes, its separator included when there is one: "\\srv\sh\a" gives
// 2 + 3 + 1 + 2 + 1 = 9, and "//srv/sh" stops at 8. "C:a" gives 2, as no separator follows the
// drive.
TEST(PathRootLength, DrivesSharesAndRoots) {
  const struct {
    const char* path;
    PathStyle style;
    size_t length;
  } cases[] = {
      {"/a", kPosix, 1},
      {"a/b", kPosix, 0},
      {"C:\\a", kPosix, 0},
      {"C:\\a", kDrive, 3},
      {"c:/a", kDrive, 3},
      {"C:a", kDrive, 2},
      {"1:\\a", kDrive, 0},
      {"\\a", kDrive, 1},
      {"/a", kDrive, 1},
      {"a\\b", kDrive, 0},
      {"\\\\srv\\sh\\a", kDrive, 9},
      {"//srv/sh", kDrive, 8},
      {"\\\\srv", kDrive, 1},     // no share: rooted at the current drive
      {"\\\\\\sh\\a", kDrive, 1},  // no server: the same
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pathRootLength(c.path, c.style), c.length);
  }
}

// A ".." removes the name before it. In "a/b/../../.." the third has no name left and stays, while
// in "/a/../../b" the surplus one is dropped at the root. "C:" without a separator is relative, so
// there it stays too.
TEST(CleanPath, FoldsDotsAndSeparators) {
  const struct {
    const char* in;
    PathStyle style;
    const char* out;
  } cases[] = {
      {"", kPosix, "."},
      {"/", kPosix, "/"},
      {"a//b/./c/", kPosix, "a/b/c"},
      {"/a/../../b", kPosix, "/b"},
      {"../a/..", kPosix, ".."},
      {"a/b/../../..", kPosix, ".."},
      {"/x/./y/../z", kPosix, "/x/z"},
      {"a\\b/../c", kPosix, "c"},  // '\' is an ordinary byte of a POSIX name
      {"", kDrive, "."},
      {"C:\\feeds\\.\\x\\..\\a.json", kDrive, "C:\\feeds\\a.json"},
      {"C:/feeds//a.json/", kDrive, "C:\\feeds\\a.json"},
      {"C:\\..\\..\\a", kDrive, "C:\\a"},
      {"C:\\", kDrive, "C:\\"},
      {"C:", kDrive, "C:."},
      {"C:a\\..\\..\\b", kDrive, "C:..\\b"},
      {"\\feeds\\..\\..\\a", kDrive, "\\a"},
      {"a/b\\..\\c\\", kDrive, "a\\c"},
      {"..\\a", kDrive, "..\\a"},
      {"\\\\server\\share\\..\\x", kDrive, "\\\\server\\share\\x"},
      {"//server/share/feeds/", kDrive, "\\\\server\\share\\feeds"},
      {"\\\\server\\share", kDrive, "\\\\server\\share"},
      {"\\\\server\\share\\", kDrive, "\\\\server\\share\\"},
      {"C:\\caf\xC3\xA9\\.\\\xE6\x97\xA5", kDrive, "C:\\caf\xC3\xA9\\\xE6\x97\xA5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanPath(c.in, c.style), c.out);
  }
}

// The result comes out cleaned, as "out/a//b" shows, and is "." when no directory is named.
TEST(DirectoryPart, EverythingBeforeTheLastSeparator) {
  const struct {
    const char* path;
    PathStyle style;
    const char* dir;
  } cases[] = {
      {"copy.json", kPosix, "."},
      {"out/a//b/copy.json", kPosix, "out/a/b"},
      {"/copy.json", kPosix, "/"},
      {"out\\copy.json", kPosix, "."},
      {"copy.json", kDrive, "."},
      {"out\\a/b\\copy.json", kDrive, "out\\a\\b"},
      {"C:\\copy.json", kDrive, "C:\\"},
      {"C:copy.json", kDrive, "."},
      {"\\copy.json", kDrive, "\\"},
      {"\\\\server\\share\\copy.json", kDrive, "\\\\server\\share\\"},
      {"D:\\out\\..\\new\\copy.json", kDrive, "D:\\new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(directoryPart(c.path, c.style), c.dir);
  }
}

}  // namespace
}  // namespace vmfv
