#include "report/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "testrun/paths.h"
#include "validation/json/value.h"

namespace vmfv::report {
namespace {

// The texts themselves are pinned where they are printed (the end-to-end and
// validator tests); here, what holds the table together: every kind has its
// own key and a template, the key finds the same template, placeholders are
// well formed, and a value past the last kind reads nothing.
TEST(CatalogueTest, EveryKindHasItsOwnKeyAndTemplate) {
  std::set<std::string_view> keys;
  size_t kinds = 0;
  for (; !kindKey(static_cast<Kind>(kinds)).empty(); ++kinds) {
    const Kind kind = static_cast<Kind>(kinds);
    const std::string_view key = kindKey(kind);
    const std::string_view templ = kindTemplate(kind);
    SCOPED_TRACE(std::string(key));
    EXPECT_TRUE(keys.insert(key).second) << "key used twice";
    EXPECT_FALSE(templ.empty());
    EXPECT_EQ(templateFor(key), templ);
    // "{{.name}}": a lower-case name, closed before the next one opens.
    for (size_t open = templ.find("{{"); open != std::string_view::npos; open = templ.find("{{", open + 2)) {
      const size_t close = templ.find("}}", open);
      ASSERT_NE(close, std::string_view::npos) << templ;
      const std::string_view name = templ.substr(open + 2, close - open - 2);
      EXPECT_TRUE(name.size() > 1 && name[0] == '.' && name.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 1) ==
                                                           std::string_view::npos)
          << templ;
    }
  }
  EXPECT_EQ(kinds, static_cast<size_t>(Kind::kElse) + 1) << "a kind without a key";
  EXPECT_EQ(kindTemplate(static_cast<Kind>(kinds)), "");
  EXPECT_FALSE(templateFor("http_bad_status").empty());  // keys of load failures are there too
  EXPECT_EQ(templateFor("no_such_key"), "");
  EXPECT_EQ(templateFor(""), "");
  EXPECT_EQ(templateFor("Required"), "");  // keys are matched exactly
}

// The json report's schema lists the kinds and keywords a violation can
// have: exactly the catalogue's, so that a new kind cannot be reported
// before its schema allows it.
TEST(CatalogueTest, ReportSchemaListsEveryKindAndKeyword) {
  std::ifstream in(vmfv::testrun::sourceDir() + "/docs/report.schema.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto schema = json::decode(text.str());
  ASSERT_TRUE(schema.ok()) << schema.message();
  const json::Value* definitions = schema.value()->root().find("definitions");
  ASSERT_NE(definitions, nullptr);
  auto listed = [&](std::string_view name) {
    std::multiset<std::string_view> names;
    const json::Value* definition = definitions->find(name);
    const json::Value* values = definition != nullptr ? definition->find("enum") : nullptr;
    if (values == nullptr) return names;
    for (const json::Value& v : values->elements()) names.insert(v.string());
    return names;
  };
  std::multiset<std::string_view> keys, keywords;
  for (const Violation& v : kViolations) {
    keys.insert(v.key);
    keywords.insert(v.keyword);
  }
  EXPECT_EQ(listed("kind"), keys);
  EXPECT_EQ(listed("keyword"), keywords);
}

}  // namespace
}  // namespace vmfv::report
