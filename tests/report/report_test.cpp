/*
 * Pins the numbered text report of a validation and the list of errors behind it. Tests record
 * violations with addViolation, from a kind, a FieldPath and optional details, then compare the
 * complete output of formatReport or read fields and descriptions back from the result. The path
 * decides both the Field part of a line and the field named inside the message. The last tests
 * append one result to another with merge and check order and texts afterwards.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "validation/json/decimal.h"
#include "report/catalogue.h"
#include "report/field_path.h"
#include "report/result.h"

namespace vmfv::report {
namespace {

// Builds a Details with one entry. A value such as a pointer to a decimal or a list of texts
// refers to the caller's data, which has to live until the description is rendered.
Details detail(std::string_view name, DetailValue value) {
  Details details;
  details.add(name, value);
  return details;
}

TEST(FormatReportTest, ValidAndFailedOutcomes) {
  Outcome valid;
  EXPECT_EQ(formatReport(valid), "The document is valid\n");

  // A failure prints its line only, even if a result was filled before.
  Outcome failed;
  failed.failed = true;
  failed.failure = "open /feeds/schema.json: no such file or directory";
  FieldPath root;
  // This violation shows that failed wins: neither its line nor the header with the count may
  // appear.
  addViolation(failed.result, Kind::kFalse, root);
  EXPECT_EQ(formatReport(failed), "Schema validation error: open /feeds/schema.json: no such file or directory\n");
}

TEST(FormatReportTest, ViolationLines) {
  // These are JSON texts already, quotes included, and must come out unchanged; the escape in the
  // third one may not turn into an ampersand.
  static const std::string kAllowed[] = {"\"movie\"", "\"show\"", "\"a\\u0026b\""};
  json::Decimal million = json::Decimal::parse("1000000");
  json::Decimal hundredThousand = json::Decimal::parse("100000");

  // The paths are built from parent to child, and their parts are joined by dots: price reads
  // items.2.price. The root prints as (root), while a member with an empty name prints as nothing,
  // so the two can be told apart.
  FieldPath root;
  FieldPath title(root, "title");
  FieldPath items(root, "items");
  FieldPath third(items, uint64_t{2});
  FieldPath price(third, "price");
  FieldPath first(items, uint64_t{0});
  FieldPath kind(first, "kind");
  FieldPath rootKind(root, "kind");
  FieldPath unnamed(root, "");

  Details invalidType;
  invalidType.add("expected", std::string_view("number"));
  invalidType.add("given", std::string_view("string"));

  struct Row {
    std::string_view name;
    Kind kind;
    // A reference, so the paths declared above must outlive the rows.
    const FieldPath& path;
    Details details;
    std::string_view line;
  };
  const Row rows[] = {
      {"required at root", Kind::kRequired, root, detail("property", std::string_view("title")),
       "1) Field: (root), Error: title is required\n"},
      {"nested type", Kind::kType, price, invalidType,
       "1) Field: items.2.price, Error: Invalid type. Expected: number, given: string\n"},
      {"empty member name", Kind::kMinLength, unnamed, detail("min", int64_t{3}),
       "1) Field: , Error: String length must be greater than or equal to 3\n"},
      {"const at root", Kind::kConst, root, detail("allowed", std::string_view("5")),
       "1) Field: (root), Error: (root) does not match: 5\n"},
      {"enum nested", Kind::kEnum, kind, detail("allowed", JoinedTexts{std::span(kAllowed, 2)}),
       "1) Field: items.0.kind, Error: items.0.kind must be one of the following: \"movie\", \"show\"\n"},
      {"enum texts unchanged", Kind::kEnum, rootKind, detail("allowed", JoinedTexts{kAllowed}),
       "1) Field: kind, Error: kind must be one of the following: \"movie\", \"show\", \"a\\u0026b\"\n"},
      {"maximum in exponent form", Kind::kMaximum, price, detail("max", &million),
       "1) Field: items.2.price, Error: Must be less than or equal to 1e+06\n"},
      {"maximum in plain form", Kind::kMaximum, price, detail("max", &hundredThousand),
       "1) Field: items.2.price, Error: Must be less than or equal to 100000\n"},
      // A "field" given by the caller is overruled by the path.
      {"field comes from the path", Kind::kConst, title, detail("field", std::string_view("bogus")),
       "1) Field: title, Error: title does not match: \n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new Outcome for each row keeps the expected number at 1.
    Outcome outcome;
    addViolation(outcome.result, row.kind, row.path, row.details);
    EXPECT_EQ(formatReport(outcome), "The document is not valid. Found 1 errors:\n" + std::string(row.line));
  }
}

TEST(FormatReportTest, NumbersLinesInRecordedOrder) {
  FieldPath root;
  // A deque that grows at its end leaves its elements where they are, so earlier paths don't move
  // while later ones are added.
  std::deque<FieldPath> members;
  static const std::string kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  Outcome outcome;
  std::string expected = "The document is not valid. Found 12 errors:\n";
  for (size_t i = 0; i < std::size(kNames); ++i) {
    members.emplace_back(root, kNames[i]);
    addViolation(outcome.result, Kind::kRequired, members.back(), detail("property", std::string_view(kNames[i])));
    // i counts from 0 and the lines from 1: for i = 9 the line starts with 10) and names j.
    expected += std::to_string(i + 1) + ") Field: " + kNames[i] + ", Error: " + kNames[i] + " is required\n";
  }
  EXPECT_EQ(formatReport(outcome), expected);

  // A walk stopped at a ceiling knows only that more exist.
  outcome.result.markStoppedAt(12);
  // Replaces the header up to its newline, so the twelve lines below it must come out the same as
  // before.
  expected.replace(0, expected.find('\n'),
                   "The document is not valid. Found more than 12 errors; only the first 12 are listed:");
  EXPECT_EQ(formatReport(outcome), expected);
}

TEST(ValidationResultTest, MergeKeepsOrder) {
  FieldPath root;
  FieldPath a(root, "a"), b(root, "b"), c(root, "c");
  ValidationResult result;
  addViolation(result, Kind::kAnyOf, a);
  EXPECT_FALSE(result.valid());

  ValidationResult branch;
  addViolation(branch, Kind::kOneOf, b);
  addViolation(branch, Kind::kContains, c);
  // The two errors of branch must land behind a, in the order they were added; branch is not read
  // again after the move.
  result.merge(std::move(branch));

  ASSERT_EQ(result.errors().size(), 3u);
  EXPECT_EQ(result.errors()[0].field, "a");
  EXPECT_EQ(result.errors()[1].field, "b");
  EXPECT_EQ(result.errors()[1].kind, Kind::kOneOf);
  EXPECT_EQ(result.errors()[2].description(), "At least one of the items must match");

  // Merging into an empty result and merging an empty one.
  ValidationResult empty;
  empty.merge(std::move(result));
  empty.merge(ValidationResult());
  ASSERT_EQ(empty.errors().size(), 3u);
  EXPECT_EQ(empty.errors()[2].field, "c");
}

// Descriptions are rendered long after recording, when the list has grown and
// been merged: the field a description shows must come from its own error.
TEST(ValidationResultTest, DescriptionsSurviveGrowthAndMerge) {
  FieldPath root;
  std::deque<FieldPath> paths;
  std::vector<std::string> names;
  // The strings are complete before the first path is built from one, so no reallocation of names
  // moves them later.
  for (int i = 0; i < 100; ++i) names.push_back(std::string("m").append(std::to_string(i)));
  ValidationResult first, second;
  for (int i = 0; i < 100; ++i) {
    paths.emplace_back(root, names[i]);
    // Errors 0 to 49 go to first and 50 to 99 to second, so after the merge index 50 must show
    // m50.
    addViolation(i < 50 ? first : second, Kind::kConst, paths.back(), detail("allowed", std::string_view("1")));
  }
  first.merge(std::move(second));
  ASSERT_EQ(first.errors().size(), 100u);
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first.errors()[i].description(), names[i] + " does not match: 1");
  }
}

}  // namespace
}  // namespace vmfv::report
