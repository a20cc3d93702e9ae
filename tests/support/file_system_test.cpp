#include "support/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vmfv {
namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vmfv-fs-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(CleanPath, FoldsDotsAndSeparators) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"", "."}, {"/", "/"}, {"a//b/./c/", "a/b/c"}, {"/a/../../b", "/b"},
      {"../a/..", ".."}, {"a/b/../../..", ".."}, {"/x/./y/../z", "/x/z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cleanPath(c.in), c.out);
  }
  EXPECT_EQ(directoryPart("copy.json"), ".");
  EXPECT_EQ(directoryPart("out/a//b/copy.json"), "out/a/b");
  EXPECT_EQ(directoryPart("/copy.json"), "/");
}

TEST(LocalFileSystem, MapsLargeFilesAndReadsSmallOnesAlike) {
  TempDir dir;
  std::string big(3 << 20, 'x');
  big[12345] = '\n';
  big.back() = '}';
  writeText(dir.path() + "/big.json", big);
  writeText(dir.path() + "/small.json", "[1]");
  Result<Bytes> mapped = localFileSystem().mapFile(dir.path() + "/big.json");
  ASSERT_TRUE(mapped.ok()) << mapped.message();
  EXPECT_EQ(mapped.value().view(), big);
  Bytes moved = std::move(mapped.value());
  EXPECT_EQ(moved.view(), big);
  Result<Bytes> small = localFileSystem().mapFile(dir.path() + "/small.json");
  ASSERT_TRUE(small.ok());
  EXPECT_EQ(small.value().view(), "[1]");
}

TEST(LocalFileSystem, FailureTextsNameOperationPathAndReason) {
  TempDir dir;
  const std::string missing = dir.path() + "/missing.json";
  EXPECT_EQ(localFileSystem().readFile(missing).message(),
            "open " + missing + ": no such file or directory");
  EXPECT_EQ(localFileSystem().mapFile(missing).message(),
            "open " + missing + ": no such file or directory");
  EXPECT_EQ(localFileSystem().mapFile(dir.path()).message(),
            "read " + dir.path() + ": is a directory");

  writeText(dir.path() + "/file", "x");
  Status mk = localFileSystem().createDirectories(dir.path() + "/file/sub");
  EXPECT_EQ(mk.message(), "mkdir " + dir.path() + "/file: not a directory");
  EXPECT_EQ(localFileSystem().writeFile(dir.path(), "x").message(),
            "open " + dir.path() + ": is a directory");
}

TEST(LocalFileSystem, CreatesParentsAndReplacesFiles) {
  TempDir dir;
  const std::string nested = dir.path() + "/a/b/c";
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());  // existing: no error
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/a").c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);

  const std::string file = nested + "/copy.json";
  ASSERT_TRUE(localFileSystem().writeFile(file, "a longer first text").ok());
  ASSERT_TRUE(localFileSystem().writeFile(file, "short").ok());
  EXPECT_EQ(localFileSystem().readFile(file).value(), "short");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
}

TEST(LocalFileSystem, MakesRelativePathsAbsolute) {
  Result<std::string> abs = localFileSystem().makeAbsolute("x/../feed.json");
  ASSERT_TRUE(abs.ok());
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(abs.value(), cleanPath(std::string(cwd) + "/feed.json"));
  EXPECT_EQ(localFileSystem().makeAbsolute("/a//b/").value(), "/a/b");
}

}  // namespace
}  // namespace vmfv
