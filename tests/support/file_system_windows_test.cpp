// Windows' own path forms, through the local file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_system.h"
#include "testrun/files.h"

namespace vmfv {
namespace {

std::string currentDirectory() {
  const std::u8string text = std::filesystem::current_path().u8string();
  return std::string(text.begin(), text.end());
}

TEST(WindowsFileSystem, MakesEveryPathFormAbsolute) {
  const std::string cwd = currentDirectory();
  const std::string drive = cwd.substr(0, 2);  // "C:"
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"C:/feeds/./x/../feed.json", "C:\\feeds\\feed.json"},
      {"c:\\feeds\\\\feed.json", "c:\\feeds\\feed.json"},
      {"\\feeds\\feed.json", drive + "\\feeds\\feed.json"},  // the current drive's root
      {drive + "feed.json", cwd + "\\feed.json"},              // the drive's working directory
      {"sub/feed.json", cwd + "\\sub\\feed.json"},
      {"\\\\server\\share\\a\\..\\feed.json", "\\\\server\\share\\feed.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Result<std::string> abs = localFileSystem().makeAbsolute(c.in);
    ASSERT_TRUE(abs.ok()) << abs.message();
    EXPECT_EQ(abs.value(), c.out);
  }
}

// A feed that another program still has open for writing can be read, as
// on POSIX systems.
TEST(WindowsFileSystem, ReadsFilesOthersHoldOpen) {
  const testrun::TempDir dir("vmfv-open");
  const std::string path = dir.path() + "\\feed.json";
  std::ofstream writer(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  writer << "[1, 2]" << std::flush;
  Result<std::string> read = localFileSystem().readFile(path);
  writer.close();
  ASSERT_TRUE(read.ok()) << read.message();
  EXPECT_EQ(read.value(), "[1, 2]");
}

}  // namespace
}  // namespace vmfv
