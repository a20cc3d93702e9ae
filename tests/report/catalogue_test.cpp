#include "validation/report/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vmfv::report {
namespace {

// The placeholder names that occur in a template, as "{{.name}}".
std::set<std::string> placeholdersOf(std::string_view templ) {
  std::set<std::string> names;
  for (size_t open = templ.find("{{."); open != std::string_view::npos; open = templ.find("{{.", open + 1)) {
    size_t close = templ.find("}}", open);
    if (close != std::string_view::npos) names.emplace(templ.substr(open + 3, close - open - 3));
  }
  return names;
}

struct KeyRow {
  std::string_view key;
  std::set<std::string> placeholders;
};

// Kind order, as the enumeration declares it.
const std::vector<KeyRow> kViolationRows = {
    {"false", {}},
    {"required", {"property"}},
    {"invalid_type", {"expected", "given"}},
    {"number_any_of", {}},
    {"number_one_of", {}},
    {"number_all_of", {}},
    {"number_not", {}},
    {"missing_dependency", {"dependency"}},
    {"const", {"field", "allowed"}},
    {"enum", {"field", "allowed"}},
    {"array_no_additional_items", {}},
    {"array_min_items", {"min"}},
    {"array_max_items", {"max"}},
    {"unique", {"type", "i", "j"}},
    {"contains", {}},
    {"array_min_properties", {"min"}},
    {"array_max_properties", {"max"}},
    {"additional_property_not_allowed", {"property"}},
    {"invalid_property_name", {"property"}},
    {"string_gte", {"min"}},
    {"string_lte", {"max"}},
    {"pattern", {"pattern"}},
    {"format", {"format"}},
    {"multiple_of", {"multiple"}},
    {"number_gte", {"min"}},
    {"number_gt", {"min"}},
    {"number_lte", {"max"}},
    {"number_lt", {"max"}},
    {"condition_then", {}},
    {"condition_else", {}},
};

const std::vector<KeyRow> kFailureRows = {
    {"parse_error", {"expected"}},
    {"regex_pattern", {"pattern"}},
    {"greater_than_zero", {"number"}},
    {"must_be_a", {"x", "y"}},
    {"must_be_an", {"x", "y"}},
    {"cannot_be_used_without", {"x", "y"}},
    {"cannot_be_gt", {"x", "y"}},
    {"must_be_type", {"key", "type"}},
    {"must_be_valid_regex", {"key"}},
    {"must_be_gte_zero", {"key"}},
    {"key_cannot_be_greater_than", {"key", "y"}},
    {"key_items_must_be_type", {"key", "type"}},
    {"key_items_must_be_unique", {"key"}},
    {"reference_must_be_canonical", {"reference"}},
    {"not_a_valid_type", {"given", "expected"}},
    {"duplicated", {"type"}},
    {"http_bad_status", {"status"}},
};

TEST(CatalogueTest, EveryKindHasItsKeyAndTemplate) {
  for (size_t i = 0; i < kViolationRows.size(); ++i) {
    const KeyRow& row = kViolationRows[i];
    SCOPED_TRACE(row.key);
    Kind kind = static_cast<Kind>(i);
    EXPECT_EQ(kindKey(kind), row.key);
    EXPECT_FALSE(kindTemplate(kind).empty());
    EXPECT_EQ(templateFor(row.key), kindTemplate(kind));
    EXPECT_EQ(placeholdersOf(kindTemplate(kind)), row.placeholders);
  }
  // One past the last enumerator: nothing, rather than a read past the table.
  EXPECT_EQ(kindKey(static_cast<Kind>(kViolationRows.size())), "");
  EXPECT_EQ(kindTemplate(static_cast<Kind>(kViolationRows.size())), "");
}

TEST(CatalogueTest, FailureKeysHaveTheirPlaceholders) {
  for (const KeyRow& row : kFailureRows) {
    SCOPED_TRACE(row.key);
    std::string_view templ = templateFor(row.key);
    EXPECT_FALSE(templ.empty());
    EXPECT_EQ(placeholdersOf(templ), row.placeholders);
  }
  EXPECT_EQ(templateFor("no_such_key"), "");
  EXPECT_EQ(templateFor(""), "");
  EXPECT_EQ(templateFor("Required"), "");  // keys are matched exactly
}

// The texts that are easiest to get wrong by a character.
TEST(CatalogueTest, TextsWithQuotesAndOddSpacing) {
  struct Row {
    std::string_view key;
    std::string_view templ;
  };
  const Row rows[] = {
      {"invalid_property_name", "Property name of \"{{.property}}\" does not match"},
      {"condition_then", "Must validate \"then\" as \"if\" was valid"},
      {"condition_else", "Must validate \"else\" as \"if\" was not valid"},
      {"unique", "{{.type}} items[{{.i}},{{.j}}] must be unique"},
      {"not_a_valid_type",
       "has a primitive type that is NOT VALID -- given: {{.given}} Expected valid values are:{{.expected}}"},
      {"pattern", "Does not match pattern '{{.pattern}}'"},
      {"invalid_type", "Invalid type. Expected: {{.expected}}, given: {{.given}}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(templateFor(row.key), row.templ);
  }
}

}  // namespace
}  // namespace vmfv::report
