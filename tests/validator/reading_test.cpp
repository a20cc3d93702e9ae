// Reading the document where it lies: a file changed while it is read, and
// large arrays read by two walkers, must change nothing but what they must.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "feedcheck/syntax_check.h"
#include "support/file_system.h"
#include "testrun/files.h"
#include "uri/file_url.h"
#include "validator/memory_sources.h"

namespace vmfv::validator {
namespace {

using testing::OfflineHttpClient;
using testing::validate;
using testing::ValidateOptions;

// Files in a fresh temporary directory.
struct TempFiles {
  TempFiles() : dir("vmfv-reading") { EXPECT_FALSE(dir.path().empty()); }
  // A file of `text`, by its path with the system's separators.
  std::string file(const std::string& name, const std::string& text) const {
    const std::string p = testrun::nativePath(dir.path() + "/" + name);
    EXPECT_TRUE(testrun::writeWhole(p, text));
    return p;
  }
  testrun::TempDir dir;
};

std::string url(const std::string& path) { return uri::fileUrlFromPath(path); }

// How another process changes the document right after it has been mapped.
enum class Change {
  kCutShort,      // cut to a quarter of its size
  kRewrittenHalf, // its second half written again, with other bytes, in place
};

// The local file system, except that the document is changed right after it
// has been mapped.
class ChangingFileSystem : public FileSystem {
 public:
  ChangingFileSystem(std::string victim, Change change) : victim_(std::move(victim)), change_(change) {}
  Result<std::string> makeAbsolute(std::string_view path) const override {
    return localFileSystem().makeAbsolute(path);
  }
  Result<std::string> readFile(const std::string& path) const override {
    return localFileSystem().readFile(path);
  }
  Result<Bytes> mapFile(const std::string& path) const override {
    Result<Bytes> bytes = localFileSystem().mapFile(path);
    if (path != victim_ || !bytes.ok()) return bytes;
    const size_t size = bytes.value().size();
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code error;
    if (change_ == Change::kCutShort) {
      std::filesystem::resize_file(file, size / 4, error);
      refused = static_cast<bool>(error);
    } else {
      std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
      out.seekp(static_cast<std::streamoff>(size / 2));
      out << std::string(size - size / 2 - 2, ' ') << "]}";
      EXPECT_TRUE(out.flush().good());
      // Also where the system's clock of file times is coarse.
      std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
    }
    return bytes;
  }
  Status createDirectories(const std::string& dir) const override {
    return localFileSystem().createDirectories(dir);
  }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    return localFileSystem().replaceFile(path);
  }
  // The system would not cut the file while it was mapped.
  mutable bool refused = false;

 private:
  std::string victim_;
  Change change_;
};

std::string bigArray(size_t elements) {
  std::string text = "{\"items\": [";
  for (size_t i = 0; i < elements; ++i) {
    if (i != 0) text += ",\n";
    text += "{\"id\": " + std::to_string(i) + ", \"name\": \"element number " + std::to_string(i) +
            "\", \"tags\": [\"a\", \"b\"]}";
  }
  return text + "]}";
}

TEST(ChangedDocument, ChangedWhileReadFailsWithOneLine) {
  TempFiles dir;
  const std::string schema = dir.file("schema.json", R"({"properties": {"items": {"items": {"required": ["id"]}}}})");
  const std::string document = dir.file("feed.json", bigArray(60000));
  const std::string changed = "Schema validation error: read " + document +
                              ": the file changed while it was being read\n";
  for (Change change : {Change::kCutShort, Change::kRewrittenHalf}) {
    // Whether or not the text was checked before (then the walk meets the
    // changed bytes where the text was; else the check does), the run ends
    // the same.
    for (bool checkedBefore : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(change)) + (checkedBefore ? ", checked before" : ""));
      dir.file("feed.json", bigArray(60000));
      ChangingFileSystem fs(document, change);
      OfflineHttpClient http;
      ValidateOptions options;
      if (checkedBefore) {
        Result<Bytes> before = localFileSystem().mapFile(document);
        ASSERT_TRUE(before.ok());
        options.checkedDocument = before.value().stamp();
      }
      std::unique_ptr<Validation> v = validate(url(schema), url(document), fs, http, options);
      if (fs.refused) {
        // Windows keeps a mapped file from being cut, so the bytes read
        // stay those that were checked: the document is whole and valid.
        EXPECT_EQ(kNativePathStyle, PathStyle::kDriveLetter) << "only Windows refuses";
        EXPECT_EQ(report::formatReport(v->outcome()), "The document is valid\n");
      } else {
        EXPECT_EQ(report::formatReport(v->outcome()), changed);
      }
    }
  }
}

TEST(LargeArrays, HalvesReadByTwoWalkersGiveTheReportOfOne) {
  TempFiles dir;
  // Violations spread over the whole array, some of them in both halves.
  std::string text = bigArray(80000);
  for (size_t at = text.find("\"id\": 7"); at != std::string::npos; at = text.find("\"id\": 7", at + 1)) {
    text[at + 1] = 'J';  // "Jd": a member the schema does not allow, and no "id"
  }
  const std::string schema = dir.file("schema.json", R"({
    "properties": {"items": {"items": {
      "type": "object", "required": ["id"], "additionalProperties": false,
      "properties": {"id": {"type": "integer"}, "name": {"type": "string"}, "tags": {}}}}}})");
  const std::string document = dir.file("feed.json", text);

  Result<Bytes> bytes = localFileSystem().mapFile(document);
  ASSERT_TRUE(bytes.ok());
  feedcheck::CheckedFeed checked;
  ASSERT_FALSE(feedcheck::checkFeedSyntax(bytes.value(), &checked.marks).has_value());
  checked.stamp = bytes.value().stamp();
  ASSERT_FALSE(checked.marks.empty()) << "the array is large enough to carry marks";

  OfflineHttpClient http;
  auto reportWith = [&](const syntax::ElementMarks* marks) {
    ValidateOptions options;
    options.checkedDocument = checked.stamp;
    options.marks = marks;
    return report::formatReport(
        validate(url(schema), url(document), localFileSystem(), http, options)->outcome());
  };
  const std::string alone = reportWith(nullptr);
  EXPECT_NE(alone.find("Found 22222 errors"), std::string::npos) << alone.substr(0, 200);
  EXPECT_EQ(reportWith(&checked.marks), alone);
}

// A file rewritten in place between the syntax check and the walk, keeping
// its size and times: the marks of its large arrays no longer fall between
// elements. The two walkers must not join halves that do not meet.
TEST(ChangedDocument, HalvesThatNoLongerMeetFail) {
  TempFiles dir;
  std::string text = "[\"planted\"";
  while (text.size() < (size_t{6} << 20)) text += ",111";
  text += "]";
  const std::string schema = dir.file("schema.json", R"({"items": {"type": "integer"}})");
  const std::string document = dir.file("feed.json", text);

  syntax::ElementMarks marks;
  {
    // Unmapped before the file is written again: Windows refuses to rewrite
    // a file while a view of it is open.
    Result<Bytes> before = localFileSystem().mapFile(document);
    ASSERT_TRUE(before.ok());
    ASSERT_FALSE(feedcheck::checkFeedSyntax(before.value(), &marks).has_value());
  }
  const syntax::ArrayMarks* array = marks.find(0);
  ASSERT_TRUE(array != nullptr && !array->marks.empty());

  // Before each mark two elements become one: still one JSON text of the same
  // size, whose elements after a mark have lower indices than the mark says.
  std::string changed = text;
  for (const syntax::ElementMark& mark : array->marks) {
    ASSERT_EQ(changed.substr(mark.comma - 7, 7), "111,111");
    changed.replace(mark.comma - 7, 7, "1111111");
  }
  dir.file("feed.json", changed);
  Result<Bytes> after = localFileSystem().mapFile(document);
  ASSERT_TRUE(after.ok());

  OfflineHttpClient http;
  ValidateOptions options;
  options.checkedDocument = after.value().stamp();  // as if the times had been put back
  options.marks = &marks;
  EXPECT_EQ(report::formatReport(validate(url(schema), url(document), localFileSystem(), http, options)->outcome()),
            "Schema validation error: read " + document + ": the file changed while it was being read\n");
}

}  // namespace
}  // namespace vmfv::validator
