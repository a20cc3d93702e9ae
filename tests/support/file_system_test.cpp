/*
 * Checks the local file system where its behaviour is the same on every system: reading and
 * mapping, the exact failure texts, replacing files, names beyond ASCII and absolute paths. Tests
 * that touch files work in a temporary directory of their own. The helpers set up and inspect
 * files through the standard library, so the code under test is checked against a second,
 * independent view of the disk. A replacement takes three steps in order: replaceFile, write, then
 * commit, which alone changes the target.
 */
#include "support/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testrun/files.h"

namespace vmfv {
namespace {

namespace stdfs = std::filesystem;

// UTF-8 text of a path and back: the file system under test speaks UTF-8,
// the standard library's paths convert on their own.
std::string utf8(const stdfs::path& path) {
  // In C++20 u8string() gives char8_t text, which does not convert to std::string, so the bytes
  // are copied one by one.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}
// The char8_t string tells the path that its bytes are UTF-8; a plain std::string would be read in
// the system's own narrow encoding, which on Windows need not be UTF-8.
stdfs::path fromUtf8(const std::string& text) { return stdfs::path(std::u8string(text.begin(), text.end())); }

// `dir` and `name` joined with the system's separator.
std::string join(const std::string& dir, const std::string& name) {
  // The separator must be the native one because the joined paths are also compared, byte for
  // byte, with paths inside messages and results.
  return dir + (kNativePathStyle == PathStyle::kDriveLetter ? '\\' : '/') + name;
}

void writeText(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a test goes on to read it.
  std::ofstream(fromUtf8(path), std::ios::binary) << text;
}

// Returns the first failure of the three steps. After a failed write the replacement is destroyed
// without a commit.
Status replaceWith(const std::string& path, std::string_view text) {
  Result<std::unique_ptr<ReplacementFile>> file = localFileSystem().replaceFile(path);
  if (!file.ok()) return file.error();
  if (Status written = file.value()->write(text); !written.ok()) return written;
  return file.value()->commit();
}

// The names in a directory, sorted, dot files included.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(fromUtf8(dir))) names.push_back(utf8(entry.path().filename()));
  // Directory iteration has no promised order, so the names are sorted before they are compared
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LocalFileSystem, MapsLargeFilesAndReadsSmallOnesAlike) {
  const testrun::TempDir dir("vmfv-fs");
  std::string big(3 << 20, 'x');
  // The odd byte inside and the different last byte make a shifted or shortened view of the 3 MiB
  // differ from the original.
  big[12345] = '\n';
  big.back() = '}';
  writeText(join(dir.path(), "big.json"), big);
  writeText(join(dir.path(), "small.json"), "[1]");
  Result<Bytes> mapped = localFileSystem().mapFile(join(dir.path(), "big.json"));
  ASSERT_TRUE(mapped.ok()) << mapped.message();
  EXPECT_EQ(mapped.value().view(), big);
  // Moving the bytes must hand over what the view points into; the moved-from object is not used
  // again.
  Bytes moved = std::move(mapped.value());
  EXPECT_EQ(moved.view(), big);
  Result<Bytes> small = localFileSystem().mapFile(join(dir.path(), "small.json"));
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.value().view(), "[1]");
}

TEST(LocalFileSystem, FailureTextsNameOperationPathAndReason) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string missing = join(dir.path(), "missing.json");
  EXPECT_EQ(localFileSystem().readFile(missing).message(),
            "open " + missing + ": no such file or directory");
  EXPECT_EQ(localFileSystem().mapFile(missing).message(),
            "open " + missing + ": no such file or directory");
  EXPECT_EQ(localFileSystem().mapFile(join(join(dir.path(), "none"), "a.json")).message(),
            "open " + join(join(dir.path(), "none"), "a.json") + ": no such file or directory");
  // A directory fails in the reading step, so the text starts with "read", while replaceFile below
  // refuses one with "open".
  EXPECT_EQ(localFileSystem().mapFile(dir.path()).message(),
            "read " + dir.path() + ": is a directory");

  writeText(join(dir.path(), "file"), "x");
  // The message names the part of the path that blocks the way, not the whole path asked for:
  // "file" here, though "file/sub" was requested.
  Status mk = localFileSystem().createDirectories(join(join(dir.path(), "file"), "sub"));
  EXPECT_EQ(mk.message(), "mkdir " + join(dir.path(), "file") + ": not a directory");
  mk = localFileSystem().createDirectories(join(dir.path(), "file"));
  EXPECT_EQ(mk.message(), "mkdir " + join(dir.path(), "file") + ": not a directory");
  EXPECT_EQ(localFileSystem().replaceFile(dir.path()).message(),
            "open " + dir.path() + ": is a directory");
  // replaceFile does not create missing parents; that takes a createDirectories call first.
  EXPECT_EQ(localFileSystem().replaceFile(join(join(dir.path(), "none"), "copy.json")).message(),
            "open " + join(join(dir.path(), "none"), "copy.json") + ": no such file or directory");
}

TEST(LocalFileSystem, CreatesParentsAndReplacesFiles) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string nested = join(join(join(dir.path(), "a"), "b"), "c");
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());  // existing: no error
  EXPECT_TRUE(stdfs::is_directory(fromUtf8(nested)));

  const std::string file = join(nested, "copy.json");
  ASSERT_TRUE(replaceWith(file, "a longer first text").ok());
  // Going from 19 bytes to 5 shows that no old tail survives: overwriting without truncation would
  // leave "shortger first text".
  ASSERT_TRUE(replaceWith(file, "short").ok());
  EXPECT_EQ(localFileSystem().readFile(file).value(), "short");
  ASSERT_TRUE(replaceWith(file, "").ok());
  EXPECT_EQ(localFileSystem().readFile(file).value(), "");
  EXPECT_EQ(namesIn(nested), std::vector<std::string>{"copy.json"});
}

TEST(LocalFileSystem, AReplacementNotCommittedLeavesNoTrace) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string file = join(dir.path(), "copy.json");
  writeText(file, "old");
  {
    // The replacement is destroyed at the end of this block without a commit, which must discard
    // the new bytes.
    Result<std::unique_ptr<ReplacementFile>> replacement = localFileSystem().replaceFile(file);
    ASSERT_TRUE(replacement.ok()) << replacement.message();
    ASSERT_TRUE(replacement.value()->write("new bytes").ok());
    // The new bytes wait in a temporary file beside the target (unnamed
    // where the system has such files).
    EXPECT_EQ(localFileSystem().readFile(file).value(), "old");
  }
  EXPECT_EQ(localFileSystem().readFile(file).value(), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"copy.json"});
}

// A rename would give the name to a new file and leave the other hard link
// with the old bytes: a file with other links is written in place, and
// every name shows the new bytes.
TEST(LocalFileSystem, AFileWithAnotherHardLinkIsWrittenInPlace) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string file = join(dir.path(), "copy.json");
  const std::string other = join(dir.path(), "other.json");
  writeText(file, "a longer old text");
  std::error_code error;
  // With an error_code the call reports failure instead of throwing, so a file system without hard
  // links skips the test.
  stdfs::create_hard_link(fromUtf8(file), fromUtf8(other), error);
  if (error) GTEST_SKIP() << "no hard links here: " << error.message();
  // Three bytes go over 17, so writing in place also has to cut the file to its new length.
  ASSERT_TRUE(replaceWith(file, "new").ok());
  EXPECT_EQ(localFileSystem().readFile(file).value(), "new");
  EXPECT_EQ(localFileSystem().readFile(other).value(), "new");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"copy.json", "other.json"}));
}

// Names beyond ASCII reach the system as the same characters, whatever the
// system's own encoding of names: the standard library finds what we made,
// and we find what it made.
TEST(LocalFileSystem, NamesInAnyScript) {
  const testrun::TempDir dir("vmfv-fs");
  // A hex escape takes in every hex digit that follows it, so a letter from a to f straight after
  // one would change the byte; here a space, a dot or the closing quote ends each run.
  const std::string nested = join(join(dir.path(), "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"),
                                  "\xD0\xBA\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3");
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());
  const std::string file = join(nested, "\xF0\x9F\x93\xBA feed.json");
  ASSERT_TRUE(replaceWith(file, "[1]").ok());
  EXPECT_TRUE(stdfs::is_regular_file(fromUtf8(file)));

  const std::string theirs = join(nested, "\xCE\xB1\xCE\xB2.json");
  writeText(theirs, "{}");
  EXPECT_EQ(localFileSystem().readFile(theirs).value(), "{}");
  EXPECT_EQ(localFileSystem().mapFile(theirs).value().view(), "{}");
  EXPECT_EQ(localFileSystem().readFile(file).value(), "[1]");
}

TEST(LocalFileSystem, MakesRelativePathsAbsolute) {
  const std::string cwd = utf8(stdfs::current_path());
  // The directory "x" is never created: "x/../feed.json" is resolved from the text alone and gives
  // "feed.json" in the current directory.
  Result<std::string> abs = localFileSystem().makeAbsolute(join("x", join("..", "feed.json")));
  ASSERT_TRUE(abs.ok()) << abs.message();
  EXPECT_EQ(abs.value(), cleanPath(join(cwd, "feed.json")));
  // Borrowing the root of the current directory gives an absolute path in either style. With the
  // root "/", "/a//b/" becomes "/a/b": the doubled separator collapses and the trailing one goes.
  const std::string root = cwd.substr(0, pathRootLength(cwd, kNativePathStyle));
  EXPECT_EQ(localFileSystem().makeAbsolute(root + "a//b/").value(), join(root + "a", "b"));
}

}  // namespace
}  // namespace vmfv
