#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "formats/cases.h"
#include "validation/json/value.h"

namespace vmfv::formats {
namespace {

// Every format name, with one string that its test accepts and one that it
// rejects: a name bound to the wrong test fails here.
struct NamedFormat {
  std::string_view name;
  std::string_view passing;
  std::string_view failing;
};

constexpr NamedFormat kAllFormats[] = {
    {"date", "2024-05-01", "2024-13-01"},
    {"time", "10:00:00", "25:00:00"},
    {"date-time", "2024-05-01T10:00:00Z", "2024-05-01T10:00:00"},
    {"email", "a@b", "a@b, c@d"},
    {"idn-email", "a@b", "a@b, c@d"},
    {"hostname", "example.com", "-a.com"},
    {"ipv4", "192.0.2.1", "192.0.2.01"},
    {"ipv6", "::1", "192.0.2.1"},
    {"uri", "http://example.com/", "../a"},
    {"iri", "http://example.com/", "../a"},
    {"uri-reference", "../a", "a\\b"},
    {"iri-reference", "../a", "a\\b"},
    {"uri-template", "/items/{id}", "/items/{id"},
    {"uuid", "123e4567-e89b-12d3-a456-426614174000", "123E4567-E89B-12D3-A456-426614174000"},
    {"regex", "^a+$", "("},
    {"json-pointer", "/a/b", "a"},
    {"relative-json-pointer", "0/a", "-1"},
};

// A known format judges strings by its test and fails every other kind of
// value, numbers included; any other name is no format at all.
TEST(FormatTableTest, EachNameJudgesByItsOwnTest) {
  const json::Value others[] = {json::Value::makeNumber("5"), json::Value(), json::Value::makeBoolean(true),
                                json::Value::makeArray(nullptr, 0), json::Value::makeObject(nullptr, 0)};
  for (const NamedFormat& entry : kAllFormats) {
    SCOPED_TRACE(entry.name);
    std::optional<Format> format = findFormat(entry.name);
    ASSERT_TRUE(format.has_value());
    EXPECT_TRUE(checkFormat(*format, json::Value::makeString(entry.passing)));
    EXPECT_FALSE(checkFormat(*format, json::Value::makeString(entry.failing)));
    for (const json::Value& value : others) EXPECT_FALSE(checkFormat(*format, value));
  }
  for (std::string_view name : {"phone", "Email", "EMAIL", "date-time ", "", "uri-ref", "int32"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(findFormat(name).has_value());
  }
}

TEST(FormatTableTest, Uuid) {
  const FormatCase cases[] = {
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},  // no version or variant test
      {"123E4567-E89B-12D3-A456-426614174000", false},
      {"123e4567e89b12d3a456426614174000", false},
      {"123e4567-e89b-12d3-a456-42661417400", false},
      {"123e4567-e89b-12d3-a456-4266141740000", false},
      {"{123e4567-e89b-12d3-a456-426614174000}", false},
      {"123e4567-e89b-12d3-a456-426614174000\n", false},
      {"g23e4567-e89b-12d3-a456-426614174000", false},
      {"", false},
  };
  expectFormatCases(Format::kUuid, cases);
}

TEST(FormatTableTest, JsonPointer) {
  const FormatCase cases[] = {
      {"", true},
      {"/", true},
      {"//", true},
      {"/a/b", true},
      {"/a~0b/c~1d", true},
      {"/é", true},
      {"/a\n", true},  // [^~/] takes a line feed
      {"/ ", true},
      {"a", false},
      {"a/b", false},
      {"/~", false},
      {"/~2", false},
      {"/a~", false},
      {"#/a", false},
  };
  expectFormatCases(Format::kJsonPointer, cases);
}

TEST(FormatTableTest, RelativeJsonPointer) {
  const FormatCase cases[] = {
      {"0", true},
      {"1/a", true},
      {"10#", true},
      {"0/", true},
      {"2/a~1b/c", true},
      {"", false},
      {"01", false},
      {"-1", false},
      {"#", false},
      {"/a", false},
      {"0\n", false},  // $ does not stop before a final line feed
      {"1#\n", false},
      {"1#/a", false},
      {"0 ", false},
      {"1/~", false},
  };
  expectFormatCases(Format::kRelativeJsonPointer, cases);
}

TEST(FormatTableTest, Regex) {
  const FormatCase cases[] = {
      {"", true},
      {"a+", true},
      {"^\\d{3}$", true},
      {"\\pL", true},
      {"(?=a)", false},
      {"(", false},
      {"[", false},
      {"(a)\\1", false},
  };
  expectFormatCases(Format::kRegex, cases);
}

// Start-up may run more than once and from any thread; the table answers the
// same way afterwards.
TEST(FormatTableTest, InitFormatsIsIdempotentAndThreadSafe) {
  std::vector<std::thread> threads;
  std::vector<int> answers(8, -1);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i, &answers] {
      initFormats();
      answers[i] = checkString(Format::kUuid, "123e4567-e89b-12d3-a456-426614174000") &&
                   !checkString(Format::kRelativeJsonPointer, "0\n");
    });
  }
  for (std::thread& t : threads) t.join();
  initFormats();
  for (int answer : answers) EXPECT_EQ(answer, 1);
}

}  // namespace
}  // namespace vmfv::formats
