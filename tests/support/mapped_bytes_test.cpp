// A mapped feed must stay readable and truthful whatever happens to its file:
// pages given back come back with the same bytes, the stamp tells a changed
// file, and a file cut short while mapped reads as zeros and says so instead
// of killing the process (where the system lets a mapped file be cut at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/file_system.h"
#include "support/page_window.h"
#include "support/progress.h"
#include "support/text_position.h"
#include "testrun/files.h"
#include "testrun/process.h"

namespace vmfv {
namespace {

struct TempFile {
  explicit TempFile(const std::string& bytes) : dir("vmfv-bytes") {
    path = testrun::nativePath(dir.path() + "/feed.json");
    EXPECT_TRUE(testrun::writeWhole(path, bytes));
  }
  std::filesystem::path native() const { return std::filesystem::path(std::u8string(path.begin(), path.end())); }
  testrun::TempDir dir;
  std::string path;
};

std::string patterned(size_t size) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return text;
}

TEST(MappedBytes, PagesGivenBackReadTheSameBytesAgain) {
  const std::string text = patterned(24 << 20);
  TempFile file(text);
  Result<Bytes> bytes = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  ASSERT_TRUE(bytes.value().isMapping());
  PageWindow window(bytes.value());
  const std::string_view view = bytes.value().view();
  // Forward through the whole text, then back to the start, as an
  // alternative that reads a value again does.
  uint64_t sum = 0, expected = 0;
  for (size_t i = 0; i < view.size(); i += 4096) {
    window.at(view.data() + i);
    sum += static_cast<unsigned char>(view[i]);
    expected += static_cast<unsigned char>(text[i]);
  }
  window.at(view.data());
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(view, text);
  EXPECT_FALSE(bytes.value().damaged());
}

// A reading that goes through a large mapped file keeps a window of it in
// memory, not the whole file: the pages behind it go back to the system.
TEST(MappedBytes, PagesBehindTheReadingLeaveMemory) {
  constexpr size_t kSize = size_t{64} << 20;
  std::optional<TempFile> file;
  file.emplace(patterned(kSize));  // the text itself is gone before measuring
  Result<Bytes> bytes = localFileSystem().mapFile(file->path);
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  ASSERT_TRUE(bytes.value().isMapping());
  const std::string_view view = bytes.value().view();
  const int64_t before = static_cast<int64_t>(testrun::residentBytes());
  int64_t most = 0;
  uint64_t sum = 0;
  {
    PageWindow window(bytes.value());
    for (size_t i = 0; i < view.size(); i += 4096) {
      window.at(view.data() + i);
      sum += static_cast<unsigned char>(view[i]);
      if (i % (size_t{4} << 20) == 0) {
        most = std::max(most, static_cast<int64_t>(testrun::residentBytes()) - before);
      }
    }
  }
  most = std::max(most, static_cast<int64_t>(testrun::residentBytes()) - before);
  EXPECT_GT(sum, 0u);
  // The window: a step behind and a step and a half ahead (8 MiB steps).
  EXPECT_LT(most, int64_t{40} << 20) << "of a " << (kSize >> 20) << " MiB file";
}

TEST(MappedBytes, StampTellsTheFileAndItsChange) {
  const std::string text = patterned(2 << 20);
  TempFile file(text);
  Result<Bytes> first = localFileSystem().mapFile(file.path);
  Result<Bytes> second = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first.value().stamp().has_value());
  EXPECT_EQ(*first.value().stamp(), *second.value().stamp());
  EXPECT_EQ(first.value().stamp()->size, text.size());

  std::ofstream(file.native(), std::ios::app) << "more";
  Result<Bytes> grown = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(grown.ok());
  EXPECT_NE(*first.value().stamp(), *grown.value().stamp());
}

// Rewritten in place with the same size and its time of last change set
// back, as `rsync --inplace -t` leaves it: the file still reads as changed.
TEST(MappedBytes, StampTellsARewriteWithItsTimeSetBack) {
  const std::string text = patterned(2 << 20);
  TempFile file(text);
  Result<Bytes> before = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(before.ok());
  ASSERT_TRUE(before.value().isMapping());
  EXPECT_FALSE(before.value().damaged());
  const std::filesystem::file_time_type written = std::filesystem::last_write_time(file.native());
  {
    std::fstream rewrite(file.native(), std::ios::in | std::ios::out | std::ios::binary);
    rewrite.seekp(1000);
    rewrite << "REWRITTEN";
  }
  std::filesystem::last_write_time(file.native(), written);
  ASSERT_EQ(std::filesystem::file_size(file.native()), text.size());
  ASSERT_EQ(std::filesystem::last_write_time(file.native()), written);

  Result<Bytes> after = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(after.ok());
  EXPECT_NE(*before.value().stamp(), *after.value().stamp());
  EXPECT_TRUE(before.value().damaged());
}

TEST(MappedBytes, FileCutShortWhileMappedReadsZerosAndIsMarked) {
  const std::string text = patterned(8 << 20);
  TempFile file(text);
  Result<Bytes> bytes = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(bytes.ok());
  ASSERT_TRUE(bytes.value().isMapping());
  const std::string_view view = bytes.value().view();
  ASSERT_EQ(view[100], text[100]);

  // Another process cuts the file to a tenth: the mapping's later pages are
  // gone. Reading them must not kill the process.
  std::error_code refused;
  std::filesystem::resize_file(file.native(), text.size() / 10, refused);
  bytes.value().release(0, view.size());  // nothing cached in the mapping
  if (refused) {
    // Windows does not cut a file while a view of it is open: the bytes stay.
    EXPECT_EQ(kNativePathStyle, PathStyle::kDriveLetter) << refused.message();
    EXPECT_EQ(view, text);
    EXPECT_FALSE(bytes.value().damaged());
    return;
  }
  size_t zeros = 0;
  for (size_t i = 0; i < view.size(); i += 4096) zeros += view[i] == '\0' ? 1 : 0;
  EXPECT_GT(zeros, 0u);
  EXPECT_TRUE(bytes.value().damaged());

  // Another mapping is not touched by the damage of this one.
  TempFile other(patterned(2 << 20));
  Result<Bytes> fine = localFileSystem().mapFile(other.path);
  ASSERT_TRUE(fine.ok());
  EXPECT_FALSE(fine.value().damaged());
}

// Progress counts each byte a reading passes once, however often it goes
// back; a second reading from a floor on (the other half of a text read in
// two at once) adds what it passes beyond its floor, so the halves add up.
TEST(MappedBytes, WindowsCountProgressOnce) {
  const std::string text = patterned(24 << 20);
  TempFile file(text);
  Result<Bytes> bytes = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(bytes.ok());
  const char* base = bytes.value().view().data();
  progress::beginStage("test", text.size());
  PageWindow window(bytes.value());
  for (size_t at : {size_t{0}, size_t{9} << 20, size_t{1} << 20, size_t{9} << 20, size_t{20} << 20}) {
    window.at(base + at);
  }
  PageWindow second(bytes.value(), size_t{20} << 20);
  second.at(base + (size_t{23} << 20));
  const progress::Snapshot seen = progress::snapshot();
  EXPECT_STREQ(seen.stage, "test");
  EXPECT_EQ(seen.total, text.size());
  EXPECT_EQ(seen.done, size_t{23} << 20);
}

// Places found in a text that changed meanwhile would be wrong: none is given.
TEST(MappedBytes, NoPlacesInAFileCutShort) {
  std::string text;
  while (text.size() < (size_t{4} << 20)) text += "{\"a\": 1}\n";
  TempFile file(text);
  Result<Bytes> bytes = localFileSystem().mapFile(file.path);
  ASSERT_TRUE(bytes.ok());
  const std::vector<int64_t> offsets = {10, 1000};
  EXPECT_EQ(locateOffsets(bytes.value(), offsets)[1], (TextPosition{112, 2}));
  std::error_code refused;
  std::filesystem::resize_file(file.native(), 100, refused);
  if (refused) {
    // Windows does not cut a file while a view of it is open: the places hold.
    EXPECT_EQ(kNativePathStyle, PathStyle::kDriveLetter) << refused.message();
    EXPECT_TRUE(locateOffsets(bytes.value(), offsets)[1].known());
    return;
  }
  for (const TextPosition& at : locateOffsets(bytes.value(), offsets)) EXPECT_FALSE(at.known());
}

}  // namespace
}  // namespace vmfv
