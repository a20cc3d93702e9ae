/*
 * Runs the command line program through runSequence with a fake file system, a fake schema server
 * and a recording console, and checks exit status, output and side effects. The tests set up files
 * and failure switches, pass an argument list to runWith, and compare the returned RunResult and
 * the events kept by the file system. Together they fix the order of the steps: resolve the paths,
 * read the feed, write the copy, load the schema, report. They also fix how a failure at one step
 * changes the output, the later steps and the status.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording_console.h"
#include "support/build_config.h"
#include "support/file_system.h"
#include "report/field_path.h"
#include "report/report.h"

namespace vmfv::cli {
namespace {

using testing::RecordingConsole;

// Bytes written go to `into` at commit.
class Replacement final : public ReplacementFile {
 public:
  // Holds a reference, not a copy, so the target string must outlive this object. In this fixture
  // it is an entry of the map `written` in FakeFileSystem.
  explicit Replacement(std::string& into) : into_(into) {}
  Status write(std::string_view bytes) override {
    pending_.append(bytes);
    return Status();
  }
  // The target changes only here. A replacement that is dropped before commit leaves the target as
  // it was, however much was passed to write.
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
  // Only relative paths depend on the working directory, so an absolute path still resolves when
  // it is lost. Cleaning also folds dot segments: "in/../missing.json" becomes /work/missing.json,
  // which is the form the keys of `files` must have to be found.
  Result<std::string> makeAbsolute(std::string_view path) const override {
    if (!path.empty() && path[0] == '/') return cleanPath(path, PathStyle::kPosix);
    if (lostWorkingDirectory) return Status::failure("no such file or directory");
    return cleanPath("/work/" + std::string(path), PathStyle::kPosix);
  }
  // The read is recorded before the lookup, so an attempt on a file that does not exist shows up
  // in `reads` and `events` too. The path is looked up exactly as passed, without being cleaned or
  // resolved.
  Result<std::string> readFile(const std::string& path) const override {
    reads.push_back(path);
    events.push_back("read " + path);
    auto it = files.find(path);
    if (it == files.end()) return Status::failure("open " + path + ": no such file or directory");
    return it->second;
  }
  // Recorded even when it then fails, which lets a test see that the step was tried and that
  // nothing followed it.
  Status createDirectories(const std::string& dir) const override {
    events.push_back("mkdir " + dir);
    if (failingDirectory) return Status::failure("mkdir " + dir + ": not a directory");
    return Status();
  }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    events.push_back("write " + path);
    if (failingWrite) return Status::failure("open " + path + ": is a directory");
    // operator[] creates an empty entry as soon as the file is opened, before any commit. The
    // reference given to the Replacement stays valid because std::map does not move its entries
    // when others are added.
    return std::unique_ptr<ReplacementFile>(std::make_unique<Replacement>(written[path]));
  }

  std::map<std::string, std::string> files;
  bool lostWorkingDirectory = false;
  bool failingDirectory = false;
  bool failingWrite = false;
  // These three are mutable because the overridden methods that fill them are const.
  mutable std::vector<std::string> reads;
  mutable std::vector<std::string> events;  // read / mkdir / write, in order
  mutable std::map<std::string, std::string> written;
};

// What the stand-in server answers for the default schema.
enum class Found { kValid, kNotValid, kStopped, kFailure };

// Serves the default schema: one that the feed "{}" meets, fails once, or
// fails twice (stopped with -max-errors 1), or no schema at all.
class SchemaServer final : public sources::HttpClient {
 public:
  explicit SchemaServer(Found found = Found::kValid) : found_(found) {}
  // The answer depends on the chosen Found value alone, not on the URL; the tests check the URL
  // through `requests`. The 404 is a successful Result that carries an error status, so it is up
  // to the code under test to treat it as a failure to load the schema.
  Result<sources::HttpResponse> get(const std::string& url) override {
    requests.push_back(url);
    switch (found_) {
      case Found::kValid: return sources::HttpResponse{200, "200 OK", "{}"};
      case Found::kNotValid: return sources::HttpResponse{200, "200 OK", R"({"required": ["title"]})"};
      case Found::kStopped: return sources::HttpResponse{200, "200 OK", R"({"required": ["title", "id"]})"};
      case Found::kFailure: return sources::HttpResponse{404, "404 Not Found", ""};
    }
    // The switch returns for all four enumerators; this return gives the function a result on the
    // path after it.
    return Status::failure("unreachable");
  }
  std::vector<std::string> requests;

 private:
  Found found_;
};

constexpr char kValidReport[] = "The document is valid\n";

struct RunResult {
  // No case expects -1, so a status that was never assigned cannot pass for a real one.
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> requests;  // of the default schema
};

// The console is taken by value: a caller's limits apply, but its own object stays unchanged and
// the text comes back in the result. The file system is taken by reference, so its events and
// reads add up when one object serves several runs. The server is new for each call, so `requests`
// covers just this run.
RunResult runWith(FakeFileSystem& fs, const std::vector<std::string>& args, Found found = Found::kValid,
                  RecordingConsole console = {}) {
  SchemaServer server(found);
  RunResult result;
  result.status = runSequence(args, console, fs, server);
  result.out = console.out;
  result.err = console.err;
  result.requests = server.requests;
  return result;
}

// Takes the expected usage text from a real -help run instead of repeating it here. Just the
// standard output part is returned; the option list goes to standard error.
std::string usageOut() {
  FakeFileSystem fs;
  return runWith(fs, {"-help"}).out;
}

// All of these runs end before validation. None passes -exit-status, so the status is 0 even where
// an error was printed.
TEST(RunSequenceTest, StopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    bool lostWorkingDirectory;
    std::string out;  // "<usage>": the usage text's standard output part; "<banner>": what -version prints
    std::vector<std::string> reads;
  };
  // With the working directory lost, both relative paths would fail, and the message naming the
  // feed shows that it is resolved first. The schema's message needs an absolute feed path to be
  // reached. In "[1, x]" the x is the fifth byte, yet the text style says character 6; the cases
  // keep that numbering.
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
  FakeFileSystem noFiles;
  const std::string banner = runWith(noFiles, {"-version"}).out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files = c.files;
    fs.lostWorkingDirectory = c.lostWorkingDirectory;
    RunResult r = runWith(fs, c.args);
    EXPECT_EQ(r.status, 0);
    std::string out = r.out;
    // The placeholders stand for text that is produced at run time and so cannot be written in the
    // table. The option list is only checked for being there, not for its wording.
    if (c.out == "<usage>") {
      EXPECT_EQ(out, usage);
      EXPECT_NE(r.err, "");  // the option list
    } else if (c.out == "<banner>") {
      EXPECT_EQ(out, banner);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(out, c.out);
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(fs.reads, c.reads);  // the feed at most, never a schema
    // `events` holds reads, directory creations and writes, while `reads` holds reads alone. Equal
    // sizes therefore mean that no directory or file was touched.
    EXPECT_EQ(fs.events.size(), fs.reads.size());  // nothing created or written
    EXPECT_EQ(r.requests, std::vector<std::string>{});
  }
}

// The feed is read once, before the schema; the schema comes from the
// server without -schema and from the file named otherwise.
TEST(RunSequenceTest, ValidatesWithTheSourcesOfThePaths) {
  // The default location is expected as the one requested URL when -schema is absent or empty. A
  // schema named by path must cause no request at all.
  const std::string kDefault = kDefaultSchemaLocation;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::vector<std::string> reads;
    std::string out;
  };
  const std::string missing = "Schema validation error: open /s/missing.json: no such file or directory\n";
  const Case cases[] = {
      {"default schema", {"-feed", "feed.json"}, {kDefault}, {"/work/feed.json"}, kValidReport},
      {"empty schema path", {"-feed", "feed.json", "-schema="}, {kDefault}, {"/work/feed.json"}, kValidReport},
      {"local schema, not read before the feed", {"-feed", "./feed.json", "-schema", "../s/missing.json"}, {},
       {"/work/feed.json", "/s/missing.json"}, missing},
      {"absolute paths", {"--feed=/work/feed.json", "--schema=/x/y.json", "extra"}, {},
       {"/work/feed.json", "/x/y.json"}, "1) Field: (root), Error: title is required\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    // The feed has no "title", so the local schema at /x/y.json yields one violation. For
    // "../s/missing.json" the path resolves from /work to /s/missing.json, which is not in the
    // map, and the failure appears after the feed was read.
    fs.files["/work/feed.json"] = "{\"a\": [1, 2]}\n";
    fs.files["/x/y.json"] = R"({"required": ["title"]})";
    RunResult r = runWith(fs, c.args);
    EXPECT_EQ(r.status, 0);
    // Only the end of the output is compared, so a case need not spell out what the report prints
    // before its list of violations.
    EXPECT_TRUE(r.out.ends_with(c.out)) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.requests, c.requests);
    EXPECT_EQ(fs.reads, c.reads);
    EXPECT_EQ(fs.events.size(), fs.reads.size());  // no copy without -output
  }
}

// The two failures differ in what follows. A directory that cannot be created ends the run, so
// there is no write and no second read. A file that cannot be written adds an error line, and
// validation still goes on to its report.
TEST(RunSequenceTest, WritesTheFormattedCopyBeforeValidating) {
  struct Case {
    const char* name;
    bool failingDirectory;
    bool failingWrite;
    std::string out;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      // The copy may have replaced the feed: the walk reads the file as it is now.
      {"written", false, false, kValidReport,
       {"read /work/feed.json", "mkdir out/a", "write out/a/../a/copy.json", "read /work/feed.json"}},
      {"directory cannot be created", true, false, "Error creating output directory: mkdir out/a: not a directory\n",
       {"read /work/feed.json", "mkdir out/a"}},
      {"file cannot be written", false, true,
       std::string("Error writing formatted JSON to 'out/a/../a/copy.json': open out/a/../a/copy.json: is a directory\n") +
           kValidReport,
       {"read /work/feed.json", "mkdir out/a", "write out/a/../a/copy.json", "read /work/feed.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    // The missing spaces and the \r\n at the end are deliberate: the copy must be indented afresh
    // but keep the line ending after the last brace.
    fs.files["/work/feed.json"] = "{\"a\":[1,{}]}\r\n";
    fs.failingDirectory = c.failingDirectory;
    fs.failingWrite = c.failingWrite;
    // The output path is used as typed, not made absolute.
    RunResult r = runWith(fs, {"-feed", "feed.json", "-output", "out/a/../a/copy.json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // The directory is the cleaned parent, out/a, whereas the write uses the path as typed, with
    // its dot segments. The list also pins the order: feed, directory, copy, feed again.
    EXPECT_EQ(fs.events, c.events);
    // After a failed step there is no formatted content to compare.
    if (!c.failingDirectory && !c.failingWrite) {
      // Inserted line breaks are plain \n with two spaces per level, and the empty object stays as
      // {} on one line.
      EXPECT_EQ(fs.written["out/a/../a/copy.json"], "{\n  \"a\": [\n    1,\n    {}\n  ]\n}\r\n");
    }
  }
}

// With -exit-status the run gives 0 for a valid feed, 1 for violations and 3 for a step that
// failed. Misuse of the command line gives 2, and the bad report style does so even without the
// option.
TEST(RunSequenceTest, ExitStatusTellsWhatTheRunFound) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Found found;
    bool failingWrite;
    int status;
  };
  const std::vector<std::string> feed = {"-feed", "feed.json", "-exit-status"};
  // `more` is a copy, so the common arguments can be put in front of it without changing `feed`.
  // with({"-max-errors", "1"}) yields five arguments, starting with -feed.
  auto with = [&feed](std::vector<std::string> more) {
    more.insert(more.begin(), feed.begin(), feed.end());
    return more;
  };
  // A copy that could not be written gives 3 although the feed itself is valid, so that failure
  // outranks the verdict. -version gives 0 with -exit-status and no feed, where the option alone
  // gives 2.
  const Case cases[] = {
      {"not valid, without -exit-status", {"-feed", "feed.json"}, Found::kNotValid, false, 0},
      {"failure, without -exit-status", {"-feed", "missing.json"}, Found::kValid, false, 0},
      {"valid", feed, Found::kValid, false, 0},
      {"not valid", feed, Found::kNotValid, false, 1},
      {"stopped at the maximum", with({"-max-errors", "1"}), Found::kStopped, false, 1},
      {"schema not loaded", feed, Found::kFailure, false, 3},
      {"feed missing", {"-feed", "missing.json", "-exit-status"}, Found::kValid, false, 3},
      {"syntax error", {"-feed", "bad.json", "-exit-status"}, Found::kValid, false, 3},
      {"copy not written, feed valid", with({"-output", "copy.json"}), Found::kValid, true, 3},
      {"no feed", {"-exit-status"}, Found::kValid, false, 2},
      {"malformed command line", {"-exit-status", "-max-errors", "x"}, Found::kValid, false, 2},
      {"bad report style", {"-report", "xml", "-feed", "feed.json"}, Found::kValid, false, 2},
      {"version", {"-exit-status", "-version"}, Found::kValid, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files["/work/feed.json"] = "{}";
    // The bracket where a key or closing brace belongs makes this a syntax error, which ends the
    // run before any schema is asked for.
    fs.files["/work/bad.json"] = "{]";
    fs.failingWrite = c.failingWrite;
    EXPECT_EQ(runWith(fs, c.args, c.found).status, c.status);
  }
}

// -max-errors stops the walk: the report says the listing stopped.
TEST(RunSequenceTest, StopsAtTheMaximum) {
  // Both runs share this file system, which is harmless because neither writes a copy and only
  // their output is compared.
  FakeFileSystem fs;
  fs.files["/work/feed.json"] = "{}";
  const std::string both = runWith(fs, {"-feed", "feed.json", "-report", "lines"}, Found::kStopped).out;
  const std::string first = runWith(fs, {"-feed", "feed.json", "-report", "lines", "-max-errors", "1"}, Found::kStopped).out;
  // The empty feed lacks both required names, and both faults belong to the root object, hence 1:1
  // twice. With a maximum of 1, the second line gives way to the notice that the listing stopped.
  EXPECT_EQ(both, "feed.json:1:1: (root): title is required\nfeed.json:1:1: (root): id is required\n");
  EXPECT_EQ(first,
            "feed.json:1:1: (root): title is required\nfeed.json: more than 1 errors; only the first 1 are listed\n");
}

// The steps before validation report their failures in the chosen style,
// naming the feed as typed; a copy that could not be written is part of the
// json document rather than a line of its own.
TEST(RunSequenceTest, FailuresInEachStyle) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool failingWrite;
    std::string out;
  };
  const char kSyntaxText[] =
      "JSON syntax error in '/work/bad.json' at line 2, character 3: invalid character ']' looking for "
      "beginning of object key string\nContext: {\n ]\n";
  // The message is inserted as it stands, so a caller must pass it already escaped for JSON. That
  // is why the line feed case has four backslashes in the source: two reach the document, and a
  // JSON reader sees one.
  auto jsonFailure = [](std::string feed, std::string message, int line, int column) {
    return "{\n  \"feed\": \"" + feed + "\",\n  \"failure\": {\"stage\": \"syntax\", \"message\": \"" + message +
           "\", \"line\": " + std::to_string(line) + ", \"column\": " + std::to_string(column) + "}\n}\n";
  };
  // The lines and json styles place a syntax fault at the offending byte,
  // the end of a text cut short after its last byte, and a number out of
  // range at its first byte; the text style's numbers lie further on.
  const Case cases[] = {
      {"syntax error, lines", {"-feed", "./bad.json", "-report", "lines"}, false,
       "./bad.json:2:2: invalid character ']' looking for beginning of object key string\n"},
      {"syntax error, summary as text", {"-feed", "bad.json", "-report", "summary"}, false, kSyntaxText},
      {"syntax error, json", {"-feed", "bad.json", "-report", "json"}, false,
       jsonFailure("bad.json", "invalid character ']' looking for beginning of object key string", 2, 2)},
      {"second comma, lines", {"-feed", "commas.json", "-report", "lines"}, false,
       "commas.json:1:4: invalid character ',' looking for beginning of value\n"},
      {"line feed in a string, json", {"-feed", "string.json", "-report", "json"}, false,
       jsonFailure("string.json", "invalid character '\\\\n' in string literal", 1, 6)},
      {"text cut short after a line feed, lines", {"-feed", "cut.json", "-report", "lines"}, false,
       "cut.json:3:1: unexpected end of JSON input\n"},
      {"text cut short in a literal, lines", {"-feed", "literal.json", "-report", "lines"}, false,
       "literal.json:1:13: invalid character ' ' in literal false (expecting 'e')\n"},
      {"number out of range, lines", {"-feed", "number.json", "-report", "lines"}, false,
       "number.json:2:8: expected float64 but got number 1e999\n"},
      {"number out of range, json", {"-feed", "number.json", "-report", "json"}, false,
       jsonFailure("number.json", "expected float64 but got number 1e999", 2, 8)},
      // Control bytes of a path or a message stay off the terminal; the
      // excerpt of the feed is the text style's.
      {"syntax error, summary, control bytes in the path", {"-feed", "x\x1b[2J\t.json", "-report", "summary"}, false,
       "JSON syntax error in '/work/x\\x1b[2J\\t.json' at line 2, character 3: invalid character ']' looking for "
       "beginning of object key string\nContext: {\n ]\n"},
      {"read failure, summary, control bytes in the path", {"-feed", "m\x7f\r.json", "-report", "summary"}, false,
       "Error reading JSON file '/work/m\\x7f\\r.json': open /work/m\\x7f\\r.json: no such file or directory\n"},
      {"read failure, lines, control bytes in the path", {"-feed", "m\x7f\r.json", "-report", "lines"}, false,
       "m\\x7f\\r.json: Error reading JSON file '/work/m\\x7f\\r.json': open /work/m\\x7f\\r.json: no such file or "
       "directory\n"},
      {"read failure, text, control bytes as they are", {"-feed", "m\x7f\r.json"}, false,
       "Error reading JSON file '/work/m\x7f\r.json': open /work/m\x7f\r.json: no such file or directory\n"},
      {"read failure, lines", {"-feed", "missing.json", "-report", "lines"}, false,
       "missing.json: Error reading JSON file '/work/missing.json': open /work/missing.json: no such file or "
       "directory\n"},
      {"read failure, json", {"-feed", "missing.json", "-report", "json"}, false,
       "{\n  \"feed\": \"missing.json\",\n  \"failure\": {\"stage\": \"read\", \"message\": \"Error reading JSON "
       "file '/work/missing.json': open /work/missing.json: no such file or directory\", \"line\": null, "
       "\"column\": null}\n}\n"},
      {"copy not written, lines, then the verdict", {"-feed", "feed.json", "-output", "c.json", "-report", "lines"}, true,
       "feed.json: Error writing formatted JSON to 'c.json': open c.json: is a directory\n"},
      {"copy not written, json", {"-feed", "feed.json", "-output", "c.json", "-report", "json"}, true,
       "{\n  \"feed\": \"feed.json\",\n  \"copyFailure\": {\"stage\": \"copy\", \"message\": \"Error writing "
       "formatted JSON to 'c.json': open c.json: is a directory\", \"line\": null, \"column\": null},\n"
       "  \"valid\": true,\n  \"count\": 0,\n  \"stopped\": false,\n  \"violations\": [],\n  \"groups\": []\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    // The expected positions below count bytes from 1 within a line of these texts, so changing a
    // text means working out its position again.
    fs.files["/work/feed.json"] = "{}";
    fs.files["/work/bad.json"] = "{\n ]";
    // The second comma is the fourth byte, which gives 1:4.
    fs.files["/work/commas.json"] = "[1,,2]";
    // The raw line feed is the sixth byte, after the bracket, the quote and abc. It is reported on
    // the line it ends, as 1:6.
    fs.files["/work/string.json"] = "[\"abc\ndef\"]";
    fs.files["/work/cut.json"] = "[\n  1\n";
    // Twelve bytes long, so the fault at its end is placed one past the last byte, at 1:13.
    fs.files["/work/literal.json"] = "[false, fals";
    // Two spaces, the quoted key, the colon and a space take seven bytes, so the number starts at
    // 2:8.
    fs.files["/work/number.json"] = "{\n  \"a\": 1e999\n}";
    // The key holds the raw control bytes, because the file must be found by its real name; only
    // the printed path is escaped.
    fs.files["/work/x\x1b[2J\t.json"] = "{\n ]";
    fs.failingWrite = c.failingWrite;
    RunResult run = runWith(fs, c.args, Found::kValid);
    EXPECT_EQ(run.out, c.out);
    // Failures of the run are part of its output and go to standard output in all styles. Standard
    // error stays empty.
    EXPECT_EQ(run.err, "");
  }
}

// Output that does not reach its reader whole (a full disk, a file size
// limit, a closed pipe) ends the run with one line on standard error and
// status 3, whatever the run found and with or without -exit-status: the
// status of a run without it is 0 only when what it printed was written.
TEST(RunSequenceTest, OutputNotWrittenIsAFailure) {
  // The two largest size_t values serve as markers and are never handed to the console as a room,
  // so they cannot be mistaken for a real limit.
  constexpr size_t kAll = SIZE_MAX;
  constexpr size_t kExact = SIZE_MAX - 1;  // just the bytes the run prints
  const std::string outLine = "Error writing to standard output: no space left on device\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Found found;
    size_t outRoom;  // bytes standard output takes; kAll: no limit
    size_t errRoom;
    int status;
    std::string err;  // "<options>": the option list, then outLine
  };
  const std::vector<std::string> feed = {"-feed", "feed.json"};
  auto with = [&feed](std::vector<std::string> more) {
    more.insert(more.begin(), feed.begin(), feed.end());
    return more;
  };
  // A write of no bytes succeeds even with no room, so the valid run in the lines style keeps
  // status 0. A report cut short gives 3 where the violations alone would give 1. With 10 bytes of
  // room on standard error, the option list is cut to "  -exit-st" and the failure line finds no
  // room after it.
  const Case cases[] = {
      {"report not written", feed, Found::kNotValid, 0, kAll, 3, outLine},
      {"report written short", feed, Found::kNotValid, 20, kAll, 3, outLine},
      {"report written whole into the last bytes", feed, Found::kNotValid, kExact, kAll, 0, ""},
      {"valid, -exit-status", with({"-exit-status"}), Found::kValid, 5, kAll, 3, outLine},
      {"not valid, -exit-status", with({"-exit-status"}), Found::kNotValid, 5, kAll, 3, outLine},
      {"lines", with({"-report", "lines"}), Found::kNotValid, 5, kAll, 3, outLine},
      {"lines, valid: nothing to write", with({"-report", "lines"}), Found::kValid, 0, kAll, 0, ""},
      {"summary", with({"-report", "summary"}), Found::kNotValid, 5, kAll, 3, outLine},
      {"json", with({"-report", "json", "-exit-status"}), Found::kValid, 5, kAll, 3, outLine},
      {"validation failure line", feed, Found::kFailure, 0, kAll, 3, outLine},
      {"feed missing", {"-feed", "missing.json", "-report", "lines"}, Found::kValid, 0, kAll, 3, outLine},
      {"syntax error", {"-feed", "bad.json"}, Found::kValid, 60, kAll, 3, outLine},
      {"copy failure line, report written", with({"-output", "copy.json"}), Found::kValid, 10, kAll, 3, outLine},
      {"banner", {"-version"}, Found::kValid, 0, kAll, 3, outLine},
      {"usage text without a feed", {}, Found::kValid, 0, kAll, 3, "<options>"},
      {"usage text without a feed, -exit-status", {"-exit-status"}, Found::kValid, 0, kAll, 3, "<options>"},
      {"usage text, help", {"-h"}, Found::kValid, 100, kAll, 3, "<options>"},
      {"option list, and no room for the line", {"-h"}, Found::kValid, kAll, 10, 3, "  -exit-st"},
      {"message of a malformed command line", {"-nope"}, Found::kValid, kAll, 0, 3, ""},
      {"everything written", with({"-exit-status"}), Found::kNotValid, kAll, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.files["/work/feed.json"] = "{}";
    fs.files["/work/bad.json"] = "{]";
    // Set for all cases, but it matters only to the one that passes -output.
    fs.failingWrite = true;
    RecordingConsole console;
    if (c.outRoom == kExact) {
      // A first run without limits measures the output, and its size becomes the room of the
      // second. The last byte then just fits, which checks that a full stream is not taken for a
      // failed write.
      console.outRoom = runWith(fs, c.args, c.found).out.size();
    } else if (c.outRoom != kAll) {
      console.outRoom = c.outRoom;
    }
    // Left unset for kAll, since the console treats an empty optional as no limit.
    if (c.errRoom != kAll) console.errRoom = c.errRoom;
    const RunResult run = runWith(fs, c.args, c.found, console);
    EXPECT_EQ(run.status, c.status);
    if (c.err == "<options>") {
      EXPECT_TRUE(run.err.starts_with("  -exit-status\n")) << run.err;
      // The line break before the failure line shows that the option list was written to its end
      // first.
      EXPECT_TRUE(run.err.ends_with("\n" + outLine)) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

}  // namespace
}  // namespace vmfv::cli
