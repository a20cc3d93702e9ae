#include "cli/run.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording_console.h"
#include "support/build_config.h"
#include "support/file_system.h"

namespace vmfv::cli {
namespace {

using testing::RecordingConsole;

// Bytes written go to `into` at commit.
class Replacement final : public ReplacementFile {
 public:
  explicit Replacement(std::string& into) : into_(into) {}
  Status write(std::string_view bytes) override {
    pending_.append(bytes);
    return Status();
  }
  Status commit() override {
    into_ = pending_;
    return Status();
  }

 private:
  std::string& into_;
  std::string pending_;
};

// An in-memory file system with the working directory /work. Relative paths
// can be made unresolvable, as when the working directory has been removed;
// directory creation and file writes can be made to fail.
class FakeFileSystem final : public FileSystem {
 public:
  PathStyle pathStyle() const override { return PathStyle::kPosix; }
  Result<std::string> makeAbsolute(std::string_view path) const override {
    if (!path.empty() && path[0] == '/') return cleanPath(path, PathStyle::kPosix);
    if (lostWorkingDirectory) return Status::failure("no such file or directory");
    return cleanPath("/work/" + std::string(path), PathStyle::kPosix);
  }
  Result<std::string> readFile(const std::string& path) const override {
    reads.push_back(path);
    auto it = files.find(path);
    if (it == files.end()) return Status::failure("open " + path + ": no such file or directory");
    return it->second;
  }
  Status createDirectories(const std::string& dir) const override {
    events.push_back("mkdir " + dir);
    if (failingDirectory) return Status::failure("mkdir " + dir + ": not a directory");
    return Status();
  }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    events.push_back("write " + path);
    if (failingWrite) return Status::failure("open " + path + ": is a directory");
    return std::unique_ptr<ReplacementFile>(std::make_unique<Replacement>(written[path]));
  }

  std::map<std::string, std::string> files;
  bool lostWorkingDirectory = false;
  bool failingDirectory = false;
  bool failingWrite = false;
  mutable std::vector<std::string> reads;
  mutable std::vector<std::string> events;  // mkdir / write / validate, in order
  mutable std::map<std::string, std::string> written;
};

constexpr char kReport[] = "<report>\n";

struct Validation {
  std::string schemaSource;
  std::string documentSource;
};

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  std::optional<Validation> validation;
};

RunResult runWith(FakeFileSystem& fs, const std::vector<std::string>& args) {
  RecordingConsole console;
  RunResult result;
  result.status = runSequence(
      args, console, fs, [](std::string_view path) { return "file://" + std::string(path); },
      [&](std::string_view schema, std::string_view document, const FileSystem& used,
          const feedcheck::CheckedFeed&) {
        EXPECT_EQ(&used, &fs) << "a feed in a regular file needs no kept copy";
        EXPECT_FALSE(result.validation.has_value()) << "validated twice";
        fs.events.push_back("validate");
        result.validation = Validation{std::string(schema), std::string(document)};
        return std::string(kReport);
      });
  result.out = console.out;
  result.err = console.err;
  return result;
}

std::string usageOut() {
  FakeFileSystem fs;
  return runWith(fs, {"-help"}).out;
}

TEST(RunSequenceTest, StopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    bool lostWorkingDirectory;
    std::string out;  // "<usage>" stands for the usage text's standard output part
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"no arguments", {}, {}, false, "<usage>", {}},
      {"attached empty feed path", {"-feed="}, {}, false, "<usage>", {}},
      {"empty feed argument", {"-feed", ""}, {}, false, "<usage>", {}},
      {"feed path after a positional argument", {"feed.json", "-feed", "feed.json"}, {{"/work/feed.json", "{}"}}, false, "<usage>", {}},
      {"version wins over a feed", {"-version", "-feed", "missing.json"}, {}, false, "<banner>", {}},
      {"feed path not resolvable, schema neither", {"-feed", "feed.json", "-schema", "s.json"}, {}, true,
       "Error resolving feed file path 'feed.json': no such file or directory\n", {}},
      {"schema path not resolvable", {"-feed", "/data/feed.json", "-schema", "./s.json"}, {}, true,
       "Error resolving schema file path './s.json': no such file or directory\n", {}},
      {"feed file missing", {"-feed", "in/../missing.json", "-output", "out/copy.json"}, {}, false,
       "Error reading JSON file '/work/missing.json': open /work/missing.json: no such file or directory\n",
       {"/work/missing.json"}},
      {"syntax error", {"-feed", "feed.json", "-output", "out/copy.json"}, {{"/work/feed.json", "[1, x]"}}, false,
       "JSON syntax error in '/work/feed.json' at line 1, character 6: invalid character 'x' looking for beginning of value\n"
       "Context: [1, x]\n     ^\n",
       {"/work/feed.json"}},
      {"number out of range", {"-feed", "feed.json"}, {{"/work/feed.json", "[1e999, 2]"}}, false,
       "JSON type error in '/work/feed.json' at line 1, character 8: expected float64 but got number 1e999\n"
       "Context: [1e999, 2]\n       ^\n",
       {"/work/feed.json"}},
  };
  const std::string usage = usageOut();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files = c.files;
    fs.lostWorkingDirectory = c.lostWorkingDirectory;
    RunResult r = runWith(fs, c.args);
    EXPECT_EQ(r.status, 0);
    std::string out = r.out;
    if (c.out == "<usage>") {
      EXPECT_EQ(out, usage);
      EXPECT_NE(r.err, "");  // the option list
    } else if (c.out == "<banner>") {
      EXPECT_EQ(out.rfind("Velmora Standard Feed Format Validator 1.0.0\n", 0), 0u);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(out, c.out);
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(fs.reads, c.reads);
    EXPECT_EQ(fs.events, std::vector<std::string>{});  // nothing created, written or validated
    EXPECT_FALSE(r.validation.has_value());
  }
}

TEST(RunSequenceTest, ValidatesWithTheSourcesOfThePaths) {
  const std::string kDefault = kDefaultSchemaLocation;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string schemaSource;
    std::string documentSource;
  };
  const Case cases[] = {
      {"default schema", {"-feed", "feed.json"}, kDefault, "file:///work/feed.json"},
      {"empty schema path", {"-feed", "feed.json", "-schema="}, kDefault, "file:///work/feed.json"},
      {"local schema, not read before validation", {"-feed", "./feed.json", "-schema", "../s/missing.json"},
       "file:///s/missing.json", "file:///work/feed.json"},
      {"absolute paths", {"--feed=/work/feed.json", "--schema=/x/y.json", "extra"},
       "file:///x/y.json", "file:///work/feed.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files["/work/feed.json"] = "{\"a\": [1, 2]}\n";
    RunResult r = runWith(fs, c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kReport);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.validation.has_value());
    EXPECT_EQ(r.validation->schemaSource, c.schemaSource);
    EXPECT_EQ(r.validation->documentSource, c.documentSource);
    EXPECT_EQ(fs.reads, std::vector<std::string>{"/work/feed.json"});  // the schema is the validator's
    EXPECT_EQ(fs.events, std::vector<std::string>{"validate"});       // no copy without -output
  }
}

TEST(RunSequenceTest, WritesTheFormattedCopyBeforeValidating) {
  struct Case {
    const char* name;
    bool failingDirectory;
    bool failingWrite;
    std::string out;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"written", false, false, kReport, {"mkdir out/a", "write out/a/../a/copy.json", "validate"}},
      {"directory cannot be created", true, false, "Error creating output directory: mkdir out/a: not a directory\n",
       {"mkdir out/a"}},
      {"file cannot be written", false, true,
       std::string("Error writing formatted JSON to 'out/a/../a/copy.json': open out/a/../a/copy.json: is a directory\n") +
           kReport,
       {"mkdir out/a", "write out/a/../a/copy.json", "validate"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files["/work/feed.json"] = "{\"a\":[1,{}]}\r\n";
    fs.failingDirectory = c.failingDirectory;
    fs.failingWrite = c.failingWrite;
    // The output path is used as typed, not made absolute.
    RunResult r = runWith(fs, {"-feed", "feed.json", "-output", "out/a/../a/copy.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(fs.events, c.events);
    if (!c.failingDirectory && !c.failingWrite) {
      EXPECT_EQ(fs.written["out/a/../a/copy.json"], "{\n  \"a\": [\n    1,\n    {}\n  ]\n}\r\n");
    }
  }
}

}  // namespace
}  // namespace vmfv::cli
