/*
 * Checks the re-indented copy of a JSON text, from the formatting itself to the file it is written
 * to. The formatting tests compare whole copies, then compare token streams to show that nothing
 * but whitespace changes. The file tests work in a temporary directory made afresh for each test
 * and look at the step the writer reports as well as at what is on disk. The last test takes the
 * copy piece by piece through a callback, which can also stop the work by returning a failure.
 */
#include "feedcheck/formatted_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "feedcheck/syntax_check.h"
#include "syntax/scanner.h"
#include "testrun/files.h"

namespace vmfv::feedcheck {
namespace {

// Line feeds go between the parts and not after the last, so an expected copy ends in a line break
// only where its last part spells one out.
std::string lines(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\n';
    out += parts[i];
  }
  return out;
}

// Folds both results into one string so that a test can compare it directly. A JSON text cannot
// begin with "fault: ", so a caller can still tell a failure from a copy.
std::string reindented(std::string_view text) {
  Result<std::string> copy = reindent(text);
  return copy.ok() ? copy.value() : "fault: " + copy.message();
}

TEST(Reindent, FormatsByTheRules) {
  struct Case {
    std::string name;
    std::string text;
    std::string copy;
  };
  // Whitespace before the first token is dropped while whitespace after the last is kept: "  42
  // \r\n" becomes "42 \r\n". An empty container closes on the line where it opens, even if
  // whitespace stood between its brackets.
  const std::vector<Case> cases = {
      {"nested arrays, empty containers", "[1,[2,3],[],{}]",
       lines({"[", "  1,", "  [", "    2,", "    3", "  ],", "  [],", "  {}", "]"})},
      {"members, whitespace dropped between tokens",
       "{ \"k\" :\t[ true ,\r\n null ] ,\n \"e\" : {  \n } }",
       lines({"{", "  \"k\": [", "    true,", "    null", "  ],", "  \"e\": {}", "}"})},
      {"top-level scalar keeps its trailing whitespace", "  42 \r\n", "42 \r\n"},
      {"top-level string", "\n\"a b\"", "\"a b\""},
      {"strings, numbers and literals copied byte for byte",
       "[\"\\u00e9\\n\xC3\xA9\xff\",1.50E+02,-0,false]",
       lines({"[", "  \"\\u00e9\\n\xC3\xA9\xff\",", "  1.50E+02,", "  -0,", "  false", "]"})},
      {"carriage returns between tokens go, trailing ones stay",
       "{\r\n\"a\": 1,\r\n\"b\": [\r\n]\r\n}\r\n",
       lines({"{", "  \"a\": 1,", "  \"b\": []", "}\r\n"})},
      {"empty containers at top level", "[ ]\n", "[]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reindented(c.text), c.copy);
  }
}

TEST(Reindent, LongPiecesAndDeepLines) {
  // Past the fixed-size copies: a string longer than 32 bytes, and breaks
  // deeper than 15 levels.
  const std::string x(70, 'x');
  const std::string text = std::string(19, '[') + "\"" + x + "\"" + std::string(19, ']');
  std::vector<std::string> expected;
  // Two spaces for each level already open: the first bracket has none, the nineteenth has 36, and
  // the string inside all 19 has 38.
  for (int d = 0; d < 19; ++d)
    expected.push_back(std::string(2 * static_cast<size_t>(d), ' ') + "[");
  expected.push_back(std::string(38, ' ') + "\"" + x + "\"");
  // Closing brackets come innermost first, each at the indent of the bracket it closes, hence the
  // count down from 18 to 0.
  for (int d = 18; d >= 0; --d)
    expected.push_back(std::string(2 * static_cast<size_t>(d), ' ') + "]");
  EXPECT_EQ(reindented(text), lines(expected));
}

TEST(Reindent, FaultGivesTheSyntaxMessageAndNoCopy) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"{\"a\":1", "unexpected end of JSON input"},
      {"", "unexpected end of JSON input"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 10));
    const Result<std::string> copy = reindent(text);
    ASSERT_FALSE(copy.ok());
    EXPECT_EQ(copy.message(), message);
  }
}

// The tokens of a text, whitespace dropped, as one line.
struct Tokens {
  std::string out;
  // The bar after each token keeps neighbours apart, so "[1]" gives "[|1|]|" and a lost or moved
  // token boundary shows up as a different string.
  void add(std::string_view s) {
    out.append(s);
    out.push_back('|');
  }
  void beginObject() { add("{"); }
  void endObject(bool) { add("}"); }
  void beginArray() { add("["); }
  void endArray(bool) { add("]"); }
  // The flag is ignored here and in the other callbacks that have one, since the comparison is
  // about the bytes of the tokens alone.
  void key(std::string_view raw, bool) { add(raw); }
  void string(std::string_view raw, bool) { add(raw); }
  void number(std::string_view n) { add(n); }
  void literal(syntax::Literal, std::string_view w) { add(w); }
  void comma() { add(","); }
  void colon() { add(":"); }
};

// The scan's result is dropped, so this does not tell whether the text was well formed. The test
// below rules out a fault before it compares tokens.
std::string tokens(std::string_view text) {
  Tokens t;
  (void)syntax::scan(text, t, syntax::Mode::kWholeText);
  return t.out;
}

// Even levels are objects and odd levels are arrays with an extra element, closed in reverse order
// by the same parity: nested(2) gives {"k":[1,0]}. Indentation grows with depth, so the copy's
// size grows with the square of it.
std::string nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += i % 2 ? "[1," : "{\"k\":";
  text += "0";
  for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "]" : "}";
  return text;
}

// Re-indenting keeps the tokens, passes the check again, and a copy
// re-indented is the same copy.
TEST(Reindent, CopyKeepsTokensAndIsAFixedPoint) {
  const std::vector<std::string> texts = {
      "0",
      "{\"a\":{\"b\":[{},[],[[]],{\"c\":null}]},\"d\":\"x\\\"y\"}",
      "[1e999, -0.5e-3, true]\n\n",
      " [\"\\ud800\", \"\\\\\", \"\\t\"] ",
      nested(1000),  // a copy far larger than twice the text
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 30));
    const std::string copy = reindented(text);
    ASSERT_EQ(copy.rfind("fault: ", 0), std::string::npos) << copy;
    EXPECT_EQ(tokens(copy), tokens(text));
    // Compares the two outcomes instead of expecting none, because 1e999 is re-indented without
    // complaint but is a range fault for the check, in the text and in its copy alike.
    EXPECT_EQ(checkFeedSyntax(copy).has_value(), checkFeedSyntax(text).has_value());
    EXPECT_EQ(reindented(copy), copy);
  }
}

class WriteFormattedCopy : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<testrun::TempDir>("vmfv-copy");
    // A fatal failure in SetUp makes the test body be skipped, so no test runs with an empty root_
    // and writes at the top of the file system.
    ASSERT_FALSE(dir_->path().empty());
    root_ = testrun::nativePath(dir_->path());
  }

  static std::string contents(const std::string& path) { return testrun::readWhole(path); }
  // Paths as the file system prints them: with the system's separators.
  static std::string native(const std::string& path) { return testrun::nativePath(path); }

  static Bytes feed(const char* text) { return Bytes(std::string(text)); }

  std::unique_ptr<testrun::TempDir> dir_;
  std::string root_;
};

TEST_F(WriteFormattedCopy, CreatesMissingDirectoriesAndTheFile) {
  // The creation mask takes permission bits away from new files and directories. With it at 0 the
  // bits on disk are exactly those the writer asked for. An empty result means that there is no
  // mask, and the permission checks are then left out.
  const std::optional<unsigned> old = testrun::setCreationMask(0);
  const std::string path = root_ + "/out/a/b/copy.json";
  const WriteOutcome out = writeFormattedCopy(localFileSystem(), path, feed("[\n  1\n]"));
  // The mask belongs to the whole process, so it goes back before anything is checked.
  if (old) testrun::setCreationMask(*old);
  EXPECT_EQ(out.step, WriteStep::kDone) << out.message;
  EXPECT_EQ(contents(path), "[\n  1\n]");
  if (old) {  // a system with permission bits
    EXPECT_EQ(testrun::permissionBits(root_ + "/out"), 0755u);
    EXPECT_EQ(testrun::permissionBits(root_ + "/out/a/b"), 0755u);
    EXPECT_EQ(testrun::permissionBits(path), 0644u);
  }
}

TEST_F(WriteFormattedCopy, ReplacesAnExistingFileWhole) {
  const std::string path = root_ + "/copy.json";
  // The old content is longer than the new, so a write that did not cut the file first would leave
  // a tail behind.
  testrun::writeWhole(path, "a much longer old content");
  const WriteOutcome out = writeFormattedCopy(localFileSystem(), path, feed("{}"));
  EXPECT_EQ(out.step, WriteStep::kDone) << out.message;
  EXPECT_EQ(contents(path), "{}");
}

TEST_F(WriteFormattedCopy, PathWithoutDirectoryPartIsRelativeToTheWorkingDirectory) {
  const std::string previous = std::filesystem::current_path().string();
  // The working directory is shared by the whole process; it is put back right after the call, so
  // the check below has to name the file by its full path.
  std::filesystem::current_path(root_);
  const WriteOutcome out = writeFormattedCopy(localFileSystem(), "copy.json", feed("1"));
  std::filesystem::current_path(previous);
  EXPECT_EQ(out.step, WriteStep::kDone) << out.message;
  EXPECT_EQ(contents(root_ + "/copy.json"), "1");
}

TEST_F(WriteFormattedCopy, DirectoryPartThatIsAFile) {
  testrun::writeWhole(root_ + "/file", "x");
  const WriteOutcome out =
      writeFormattedCopy(localFileSystem(), native(root_ + "/file/sub/copy.json"), feed("1"));
  EXPECT_EQ(out.step, WriteStep::kDirectoryFailed);
  // rfind with position 0 tests for a prefix: the message must start with the operation and the
  // path, while the reason after them is left open.
  EXPECT_EQ(out.message.rfind("mkdir " + native(root_ + "/file"), 0), 0u) << out.message;
  EXPECT_FALSE(std::filesystem::exists(root_ + "/file/sub"));
}

TEST_F(WriteFormattedCopy, OutputPathThatIsADirectory) {
  testrun::makeDirectories(root_ + "/dir");
  // The parent directory exists, so the directory step passes and the failure comes from opening
  // the path itself.
  const WriteOutcome out = writeFormattedCopy(localFileSystem(), native(root_ + "/dir"), feed("1"));
  EXPECT_EQ(out.step, WriteStep::kFileFailed);
  EXPECT_EQ(out.message, "open " + native(root_ + "/dir") + ": is a directory");
}

TEST_F(WriteFormattedCopy, EmptyPathWritesNothing) {
  const std::string previous = std::filesystem::current_path().string();
  // An empty directory becomes the working directory, so a file created under a relative name
  // would be found by the is_empty check.
  std::filesystem::current_path(root_);
  const WriteOutcome out = writeFormattedCopy(localFileSystem(), "", feed("1"));
  std::filesystem::current_path(previous);
  EXPECT_EQ(out.step, WriteStep::kDone);
  EXPECT_TRUE(std::filesystem::is_empty(root_));
}

// The copy of a large feed goes out in many pieces; empty containers whose
// opening and closing meet at a piece boundary, and a string longer than a
// piece, must come out as from one piece.
TEST(ReindentTo, PiecesJoinIntoTheWholeCopy) {
  // The containers alone make 3.6 MB of output, 6 bytes each, and the string after them adds 3 MiB
  // in a single token.
  const size_t n = 600000;
  std::string text = "[";
  std::string expected = "[\n";
  for (size_t i = 0; i < n; ++i) {
    text += "[ ],";
    expected += "  [],\n";
  }
  const std::string longString(3 << 20, 'x');
  text += "{\"s\":\"" + longString + "\"}]\r\n";
  expected += "  {\n    \"s\": \"" + longString + "\"\n  }\n]\r\n";

  std::string joined;
  size_t pieces = 0;
  const Status made = reindentTo(text, [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
    return Status();
  });
  ASSERT_TRUE(made.ok()) << made.message();
  EXPECT_GT(pieces, 3u);
  // Compared inside EXPECT_TRUE so that a mismatch prints two sizes and not megabytes of text.
  EXPECT_TRUE(joined == expected) << "sizes " << joined.size() << " and " << expected.size();

  // A sink that fails gets nothing more, and its failure is the result.
  size_t calls = 0;
  const Status failed = reindentTo(text, [&](std::string_view) {
    ++calls;
    return Status::failure("write out.json: no space left on device");
  });
  EXPECT_EQ(failed.message(), "write out.json: no space left on device");
  EXPECT_EQ(calls, 1u);
}

}  // namespace
}  // namespace vmfv::feedcheck
