// The local file system's behaviour that only POSIX systems have: permission
// bits, symbolic links, devices, pipes and the descriptors of /dev/fd.
#include "support/file_system.h"
#include "support/platform/local_files_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testrun/files.h"

namespace vmfv {
namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

Status replaceWith(const std::string& path, std::string_view text) {
  Result<std::unique_ptr<ReplacementFile>> file = localFileSystem().replaceFile(path);
  if (!file.ok()) return file.error();
  if (Status written = file.value()->write(text); !written.ok()) return written;
  return file.value()->commit();
}

// The names in a directory, sorted, dot files included.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LocalFileSystem, FailureTextsThroughSymbolicLinks) {
  const testrun::TempDir dir("vmfv-fs");
  ASSERT_EQ(::symlink("missing/copy.json", (dir.path() + "/dangling").c_str()), 0);
  EXPECT_EQ(localFileSystem().replaceFile(dir.path() + "/dangling").message(),
            "open " + dir.path() + "/dangling: no such file or directory");
  ASSERT_EQ(::symlink("loop", (dir.path() + "/loop").c_str()), 0);
  EXPECT_EQ(localFileSystem().replaceFile(dir.path() + "/loop").message(),
            "open " + dir.path() + "/loop: too many levels of symbolic links");
}

TEST(LocalFileSystem, CreatesParentsAndReplacesFilesKeepingTheirBits) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string nested = dir.path() + "/a/b/c";
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());  // existing: no error
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/a").c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);

  const std::string file = nested + "/copy.json";
  ASSERT_TRUE(replaceWith(file, "a longer first text").ok());
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
  ASSERT_EQ(::chmod(file.c_str(), 0751), 0);
  ASSERT_TRUE(replaceWith(file, "short").ok());
  EXPECT_EQ(localFileSystem().readFile(file).value(), "short");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751);
  EXPECT_EQ(namesIn(nested), std::vector<std::string>{"copy.json"});
}

TEST(LocalFileSystem, ReplacingThroughSymbolicLinks) {
  const testrun::TempDir dir("vmfv-fs");
  ASSERT_EQ(::mkdir((dir.path() + "/real").c_str(), 0755), 0);
  writeText(dir.path() + "/real/copy.json", "old");
  ASSERT_EQ(::symlink("real/copy.json", (dir.path() + "/hop").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/hop").c_str(), (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.json", (dir.path() + "/dangling").c_str()), 0);

  ASSERT_TRUE(replaceWith(dir.path() + "/link", "via two links").ok());
  ASSERT_TRUE(replaceWith(dir.path() + "/dangling", "created").ok());

  EXPECT_EQ(localFileSystem().readFile(dir.path() + "/real/copy.json").value(), "via two links");
  EXPECT_EQ(localFileSystem().readFile(dir.path() + "/real/new.json").value(), "created");
  char text[64] = {};
  ASSERT_GT(::readlink((dir.path() + "/link").c_str(), text, sizeof text - 1), 0);
  EXPECT_EQ(std::string(text), dir.path() + "/hop");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "hop", "link", "real"}));
  EXPECT_EQ(namesIn(dir.path() + "/real"), (std::vector<std::string>{"copy.json", "new.json"}));
}

// Renaming a file over a device would replace the device itself, and the
// links of /dev/fd (as in -output /dev/stdout) name no file to rename over.
TEST(LocalFileSystem, DevicesAndPipesAreWrittenAsTheyAre) {
  ASSERT_TRUE(replaceWith("/dev/null", "gone").ok());
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(replaceWith("/dev/full", "x").message(), "write /dev/full: no space left on device");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(replaceWith("/dev/fd/" + std::to_string(fds[1]), "through the pipe").ok());
  ::close(fds[1]);
  char bytes[64] = {};
  EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 16);
  EXPECT_EQ(std::string(bytes), "through the pipe");
  ::close(fds[0]);
}

// A pipe gives its bytes once; the kept copy gives them as often as asked,
// mapped when large, and every other path goes to the file system below.
TEST(LocalFileSystem, KeepsACopyOfAStream) {
  const testrun::TempDir dir("vmfv-fs");
  writeText(dir.path() + "/other.json", "[1]");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string bytes(3 << 20, ' ');
  bytes.front() = '[';
  bytes.back() = ']';
  std::thread writer([&] {
    EXPECT_EQ(internal::writeAll(fds[1], bytes), 0);
    ::close(fds[1]);
  });
  const std::string path = "/dev/fd/" + std::to_string(fds[0]);
  Result<std::unique_ptr<FileSystem>> kept = localFileSystem().keepStreamCopy(path);
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(kept.ok()) << kept.message();
  ASSERT_NE(kept.value(), nullptr);
  const FileSystem& copy = *kept.value();
  for (int read = 0; read < 2; ++read) {
    Result<Bytes> mapped = copy.mapFile(path);
    ASSERT_TRUE(mapped.ok()) << mapped.message();
    EXPECT_TRUE(mapped.value().view() == bytes);
  }
  EXPECT_TRUE(copy.readFile(path).value() == bytes);
  EXPECT_EQ(copy.readFile(dir.path() + "/other.json").value(), "[1]");
  EXPECT_EQ(copy.mapFile(dir.path() + "/missing").message(),
            "open " + dir.path() + "/missing: no such file or directory");

  // Nothing to keep for what can be read again, or not at all.
  for (const std::string& again : {dir.path() + "/other.json", dir.path(), dir.path() + "/missing"}) {
    SCOPED_TRACE(again);
    Result<std::unique_ptr<FileSystem>> none = localFileSystem().keepStreamCopy(again);
    ASSERT_TRUE(none.ok()) << none.message();
    EXPECT_EQ(none.value(), nullptr);
  }
}

TEST(LocalFileSystem, AStreamWithoutRoomForItsCopy) {
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/nonexistent-vmfv-dir", 1);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  const std::string path = "/dev/fd/" + std::to_string(fds[0]);
  Result<std::unique_ptr<FileSystem>> kept = localFileSystem().keepStreamCopy(path);
  ::close(fds[0]);
  if (saved != nullptr) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(kept.message(), "copy " + path + " to /nonexistent-vmfv-dir: no such file or directory");
}

}  // namespace
}  // namespace vmfv
