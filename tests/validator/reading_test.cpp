// Reading the document where it lies: a file cut short while it is read, and
// large arrays read by two walkers, must change nothing but what they must.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "feedcheck/syntax_check.h"
#include "support/file_system.h"
#include "validator/memory_sources.h"

namespace vmfv::validator {
namespace {

using testing::OfflineHttpClient;

struct TempDir {
  TempDir() {
    char name[] = "/tmp/vmfv-reading-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string file(const std::string& name, const std::string& text) const {
    const std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::string path;
};

// The local file system, except that the document is cut to a quarter of its
// size right after it has been mapped, as another process might do.
class CuttingFileSystem : public FileSystem {
 public:
  explicit CuttingFileSystem(std::string victim) : victim_(std::move(victim)) {}
  Result<std::string> makeAbsolute(std::string_view path) const override {
    return localFileSystem().makeAbsolute(path);
  }
  Result<std::string> readFile(const std::string& path) const override {
    return localFileSystem().readFile(path);
  }
  Result<Bytes> mapFile(const std::string& path) const override {
    Result<Bytes> bytes = localFileSystem().mapFile(path);
    if (path == victim_ && bytes.ok()) {
      stamp = bytes.value().stamp();
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.value().size() / 4)), 0);
    }
    return bytes;
  }
  Status createDirectories(const std::string& dir) const override {
    return localFileSystem().createDirectories(dir);
  }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    return localFileSystem().replaceFile(path);
  }
  mutable std::optional<FileStamp> stamp;

 private:
  std::string victim_;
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

TEST(ChangedDocument, CutShortWhileReadFailsWithOneLine) {
  TempDir dir;
  const std::string schema = dir.file("schema.json", R"({"properties": {"items": {"items": {"required": ["id"]}}}})");
  const std::string document = dir.file("feed.json", bigArray(60000));
  const std::string expected = "Schema validation error: read " + document +
                               ": the file changed while it was being read\n";
  // Whether or not the text was checked before (then the walk meets the
  // zeros where the text was; else the check does), the run ends the same.
  for (bool checkedBefore : {false, true}) {
    SCOPED_TRACE(checkedBefore);
    std::ofstream(document, std::ios::binary) << bigArray(60000);
    CuttingFileSystem fs(document);
    OfflineHttpClient http;
    ValidateOptions options;
    if (checkedBefore) {
      Result<Bytes> before = localFileSystem().mapFile(document);
      ASSERT_TRUE(before.ok());
      options.checkedDocument = before.value().stamp();
    }
    std::unique_ptr<Validation> v =
        validate("file://" + schema, "file://" + document, fs, http, options);
    EXPECT_EQ(report::formatReport(v->outcome()), expected);
  }
}

TEST(LargeArrays, HalvesReadByTwoWalkersGiveTheReportOfOne) {
  TempDir dir;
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
        validate("file://" + schema, "file://" + document, localFileSystem(), http, options)->outcome());
  };
  const std::string alone = reportWith(nullptr);
  EXPECT_NE(alone.find("Found 22222 errors"), std::string::npos) << alone.substr(0, 200);
  EXPECT_EQ(reportWith(&checked.marks), alone);
}

}  // namespace
}  // namespace vmfv::validator
