#include "validation/report/field_path.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <variant>
#include <vector>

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

}  // namespace
}  // namespace vmfv::report
