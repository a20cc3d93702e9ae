#include "report/field_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "report/result.h"

namespace vmfv::report {
namespace {

// A literal with its NUL bytes.
template <size_t N>
constexpr std::string_view bytes(const char (&text)[N]) {
  return std::string_view(text, N - 1);
}

using Segment = std::variant<std::string_view, uint64_t>;

// Builds the chain root -> segments... in `nodes` (stable addresses) and
// returns the last node.
const FieldPath& buildPath(std::deque<FieldPath>& nodes, const std::vector<Segment>& segments) {
  nodes.emplace_back();
  for (const Segment& segment : segments) {
    if (const auto* name = std::get_if<std::string_view>(&segment)) {
      nodes.emplace_back(nodes.back(), *name);
    } else {
      nodes.emplace_back(nodes.back(), std::get<uint64_t>(segment));
    }
  }
  return nodes.back();
}

TEST(FieldPathTest, TextAndReportedField) {
  struct Row {
    std::string_view name;
    std::vector<Segment> segments;
    std::string_view text;
    std::string_view reported;
  };
  using namespace std::string_view_literals;
  const Row rows[] = {
      {"root", {}, "(root)", "(root)"},
      {"member of root", {"title"sv}, "(root).title", "title"},
      {"nested with index", {"items"sv, uint64_t{2}, "price"sv}, "(root).items.2.price", "items.2.price"},
      {"index under root", {uint64_t{0}}, "(root).0", "0"},
      {"large index", {"a"sv, uint64_t{1234567890123}}, "(root).a.1234567890123", "a.1234567890123"},
      {"empty name under root", {""sv}, "(root).", ""},
      {"empty name then member", {""sv, "x"sv}, "(root)..x", ".x"},
      {"member then empty name", {"x"sv, ""sv}, "(root).x.", "x."},
      {"two empty names", {""sv, ""sv}, "(root)..", "."},
      {"name with a dot", {"a.b"sv}, "(root).a.b", "a.b"},
      {"nested names", {"a"sv, "b"sv}, "(root).a.b", "a.b"},
      {"name (root) strips once", {"(root)"sv, "x"sv}, "(root).(root).x", "(root).x"},
      {"odd bytes kept", {"a b"sv, bytes("\"\0\xff")}, bytes("(root).a b.\"\0\xff"), bytes("a b.\"\0\xff")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::deque<FieldPath> nodes;
    const FieldPath& path = buildPath(nodes, row.segments);
    EXPECT_EQ(path.text(), row.text);
    EXPECT_EQ(path.reported(), row.reported);
  }
}

// What programs get of a path: its segments (from the reported text where
// that tells them, kept apart where it does not), its JSON Pointer and the
// pattern that stands for it in every array element.
TEST(FieldPathTest, SegmentsPointerAndPattern) {
  struct Row {
    std::string_view name;
    std::vector<Segment> segments;
    bool exact;  // the reported text alone gives the segments back
    std::string_view pointer;
    std::string_view pattern;
  };
  using namespace std::string_view_literals;
  const Row rows[] = {
      {"root", {}, true, "", "(root)"},
      {"nested with indices", {"titles"sv, uint64_t{48213}, "seasons"sv, uint64_t{0}}, true, "/titles/48213/seasons/0",
       "titles.*.seasons.*"},
      {"RFC 6901 escapes", {"a/b"sv, "m~n"sv, "~1"sv}, true, "/a~1b/m~0n/~01", "a/b.m~n.~1"},
      {"empty name under root", {""sv}, true, "/", ""},
      {"empty names around an index", {""sv, uint64_t{3}, ""sv}, true, "//3/", ".*."},
      {"name with leading zero is a name", {"007"sv}, true, "/007", "007"},
      {"name with a dot", {"a.b"sv, uint64_t{1}}, false, "/a.b/1", "a.b.*"},
      {"name that reads as an index", {"map"sv, "12"sv, "id"sv}, false, "/map/12/id", "map.12.id"},
      {"name zero", {"0"sv}, false, "/0", "0"},
      {"lone name (root)", {"(root)"sv}, false, "/(root)", "(root)"},
      {"name (root) deeper", {"(root)"sv, "x"sv}, true, "/(root)/x", "(root).x"},
      {"name *", {"*"sv, uint64_t{0}}, true, "/*/0", "*.*"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::deque<FieldPath> nodes;
    const FieldPath& path = buildPath(nodes, row.segments);
    EXPECT_EQ(path.reportedIsExact(), row.exact);
    if (row.exact) {
      EXPECT_EQ(segmentsOfReported(path.reported()), path.segments());
    }
    // A violation keeps what its field does not tell.
    const ResultError error = resultError(Kind::kFalse, path, Details{});
    EXPECT_EQ(error.segments != nullptr, !row.exact);
    EXPECT_EQ(error.pathSegments(), path.segments());
    EXPECT_EQ(jsonPointer(error.pathSegments()), row.pointer);
    EXPECT_EQ(fieldPattern(error.pathSegments()), row.pattern);
  }
}

TEST(FieldPathTest, SharedParentsAreUnchanged) {
  FieldPath root;
  FieldPath items(root, "items");
  FieldPath first(items, uint64_t{0});
  FieldPath second(items, uint64_t{1});
  EXPECT_EQ(first.reported(), "items.0");
  EXPECT_EQ(second.reported(), "items.1");
  EXPECT_EQ(items.reported(), "items");
}

TEST(FieldPathTest, VeryDeepPathNeedsNoRecursion) {
  constexpr size_t kDepth = 200000;
  std::deque<FieldPath> nodes;
  nodes.emplace_back();
  std::string expected = "(root)";
  for (size_t i = 0; i < kDepth; ++i) {
    if (i % 2 == 0) {
      nodes.emplace_back(nodes.back(), "ab");
      expected += ".ab";
    } else {
      nodes.emplace_back(nodes.back(), uint64_t{i});
      expected += '.';
      expected += std::to_string(i);
    }
  }
  EXPECT_EQ(nodes.back().text(), expected);
  EXPECT_EQ(nodes.back().reported(), expected.substr(7));
}

// A violation whose field or values are of a hostile size keeps the first
// kLongestText bytes of each, says how long it was, and stays far below the
// report's ceiling.
TEST(FieldPathTest, HugeTextsOfAViolationAreCut) {
  const std::string hugeName = std::string(kLongestText + 1000, 'n') + "\xc3\xa9";
  const FieldPath root;
  const FieldPath member(root, hugeName);
  const FieldPath deeper(member, std::string_view("a.b"));
  std::vector<std::string> enumTexts(200000, "\"a long enough value\"");
  Details details;
  details.add("property", hugeName);
  details.add("allowed", JoinedTexts{enumTexts});
  const ResultError error = resultError(Kind::kAdditionalProperties, deeper, details);
  const std::string note = "... (cut from " + std::to_string(hugeName.size() + 4) + " bytes)";
  EXPECT_EQ(error.field, hugeName.substr(0, kLongestText) + note);
  EXPECT_LE(error.lineSize(), 3 * kLongestText + 1000);
  const std::string description = error.description();
  EXPECT_NE(description.find("... (cut from " + std::to_string(hugeName.size()) + " bytes) is not allowed"),
            std::string::npos);
  const PathSegments segments = error.pathSegments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].text, hugeName.substr(0, kLongestText) + "... (cut from " + std::to_string(hugeName.size()) + " bytes)");
  EXPECT_EQ(segments[1].text, "a.b");
  // A cut never splits a character: the two bytes of the e with an acute
  // accent stand at the boundary.
  const std::string accents = std::string(kLongestText - 1, 'x') + "\xc3\xa9\xc3\xa9";
  EXPECT_EQ(cutText(accents, kLongestText, accents.size()),
            std::string(kLongestText - 1, 'x') + "... (cut from " + std::to_string(accents.size()) + " bytes)");
  // Texts of an ordinary size are left as they are.
  const FieldPath small(root, std::string_view("title"));
  EXPECT_EQ(resultError(Kind::kRequired, small, {}).field, "title");
}

}  // namespace
}  // namespace vmfv::report
