/*
 * Checks how a description template and a set of named details become the text of an error. Tables
 * of rows go through checkRows, which fills a Details, renders the template with renderDescription
 * and compares the whole text; separate tests cover decimal bounds, the limits of Details itself
 * and rendering from several threads. Some templates come from the catalogue through kindTemplate,
 * so its wording is pinned here too.
 */
#include "report/render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "validation/json/decimal.h"
#include "report/catalogue.h"

namespace vmfv::report {
namespace {

// One table entry: templ is rendered with the details that fill adds, and the result must equal
// expected byte for byte. A row may leave fill empty and is then rendered without details.
struct RenderRow {
  std::string_view name;
  std::string_view templ;
  std::function<void(Details&)> fill;
  std::string_view expected;
};

// Every row starts from its own empty Details, so a name added by one row can't fill a placeholder
// of the next. A mismatch doesn't end the loop, and the trace names the row that failed.
void checkRows(const std::vector<RenderRow>& rows) {
  for (const RenderRow& row : rows) {
    SCOPED_TRACE(row.name);
    Details details;
    if (row.fill) row.fill(details);
    EXPECT_EQ(renderDescription(row.templ, details), row.expected);
  }
}

TEST(RenderDescriptionTest, ValueKinds) {
  // Both arrays are static so that the captureless lambdas can name them, and so that they still
  // exist when fill has returned and rendering reads the lists.
  static const std::string_view kTypes[] = {"array", "boolean", "integer"};
  static const std::string kAllowed[] = {"\"movie\"", "\"show\""};
  checkRows({
      {"text as is, no quoting or escaping", "<{{.v}}>",
       [](Details& d) { d.add("v", std::string_view("a \"b\" \\ & <c>\n")); }, "<a \"b\" \\ & <c>\n>"},
      {"empty text", "<{{.v}}>", [](Details& d) { d.add("v", std::string_view()); }, "<>"},
      {"text with NUL byte", "<{{.v}}>", [](Details& d) { d.add("v", std::string_view("a\0b", 3)); },
       std::string_view("<a\0b>", 5)},
      {"zero", "{{.v}}", [](Details& d) { d.add("v", int64_t{0}); }, "0"},
      {"positive", "{{.v}}", [](Details& d) { d.add("v", int64_t{1234567}); }, "1234567"},
      {"negative", "{{.v}}", [](Details& d) { d.add("v", int64_t{-42}); }, "-42"},
      {"int64 min", "{{.v}}", [](Details& d) { d.add("v", std::numeric_limits<int64_t>::min()); },
       "-9223372036854775808"},
      {"int64 max", "{{.v}}", [](Details& d) { d.add("v", std::numeric_limits<int64_t>::max()); },
       "9223372036854775807"},
      {"null decimal", "<{{.v}}>", [](Details& d) { d.add("v", static_cast<const json::Decimal*>(nullptr)); },
       "<>"},
      {"pattern source unescaped", "'{{.v}}'", [](Details& d) { d.add("v", PatternText{"^[a-z]+\\d{2}$"}); },
       "'^[a-z]+\\d{2}$'"},
      {"text list", "are:{{.v}}", [](Details& d) { d.add("v", TextList{kTypes}); }, "are:[array boolean integer]"},
      {"one-item text list", "{{.v}}", [](Details& d) { d.add("v", TextList{std::span(kTypes, 1)}); }, "[array]"},
      {"empty text list", "{{.v}}", [](Details& d) { d.add("v", TextList{}); }, "[]"},
      {"joined texts", "{{.v}}", [](Details& d) { d.add("v", JoinedTexts{kAllowed}); }, "\"movie\", \"show\""},
      {"one joined text", "{{.v}}", [](Details& d) { d.add("v", JoinedTexts{std::span(kAllowed, 1)}); },
       "\"movie\""},
      {"no joined texts", "<{{.v}}>", [](Details& d) { d.add("v", JoinedTexts{}); }, "<>"},
  });
}

// The size of a bound decides between plain and exponent form: 100000 stays as it is, 1000000
// turns into 1e+06 and 0.00001 into 1e-05.
TEST(RenderDescriptionTest, DecimalBoundsUseTheBoundText) {
  struct Row {
    std::string_view number;
    std::string_view expected;
  };
  const Row rows[] = {
      {"10", "Must be less than or equal to 10"},
      {"0.5", "Must be less than or equal to 0.5"},
      {"100000", "Must be less than or equal to 100000"},
      {"1000000", "Must be less than or equal to 1e+06"},
      {"-1234567", "Must be less than or equal to -1.234567e+06"},
      {"0.00001", "Must be less than or equal to 1e-05"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    // The details get a pointer to bound, so it has to live until the description is rendered.
    json::Decimal bound = json::Decimal::parse(row.number);
    Details details;
    details.add("max", &bound);
    EXPECT_EQ(renderDescription(kindTemplate(Kind::kMaximum), details), row.expected);
  }
}

// A placeholder is exactly two braces, a dot, a name and two closing braces; text that departs
// from this form stays as written. With three opening braces the first is literal and the rest
// form the placeholder, giving {A. A well-formed name without a detail vanishes.
TEST(RenderDescriptionTest, PlaceholdersAndLiteralText) {
  auto ab = [](Details& d) {
    d.add("a", std::string_view("A"));
    d.add("b", int64_t{7});
  };
  checkRows({
      {"empty template", "", ab, ""},
      {"no placeholder", "False always fails validation", ab, "False always fails validation"},
      {"placeholder only", "{{.a}}", ab, "A"},
      {"repeated and adjacent", "{{.a}}{{.b}}-{{.a}}", ab, "A7-A"},
      {"unknown placeholder renders empty", "x{{.nope}}y", ab, "xy"},
      {"names are case-sensitive", "{{.A}}", ab, ""},
      {"lone opening braces", "a {{ b", ab, "a {{ b"},
      {"unclosed placeholder", "x {{.a", ab, "x {{.a"},
      {"half-closed placeholder", "x {{.a} y", ab, "x {{.a} y"},
      {"no name", "{{.}}", ab, "{{.}}"},
      {"spaces inside", "{{ .a }} {{.a }}", ab, "{{ .a }} {{.a }}"},
      {"no dot", "{{a}}", ab, "{{a}}"},
      {"extra opening brace", "{{{.a}}", ab, "{A"},
      {"extra closing braces", "{{.a}}}}", ab, "A}}"},
      {"braces around", "}}{{.b}}{{", ab, "}}7{{"},
      {"name with underscore and digits", "{{.a_1}}", [](Details& d) { d.add("a_1", int64_t{3}); }, "3"},
      {"quotes around", "Property name of \"{{.a}}\" does not match", ab, "Property name of \"A\" does not match"},
  });
}

TEST(DetailsTest, AddReplacesAndFindsByName) {
  Details details;
  EXPECT_EQ(details.find("a"), nullptr);
  details.add("a", int64_t{1});
  details.add("b", "x");
  details.add("a", int64_t{2});
  // This check has to be fatal, because the next line dereferences the pointer that find returns.
  ASSERT_NE(details.find("a"), nullptr);
  EXPECT_EQ(std::get<int64_t>(*details.find("a")), 2);
  EXPECT_EQ(renderDescription("{{.a}}{{.b}}", details), "2x");
  // Four names fit; a fifth is dropped without disturbing the others.
  details.add("c", int64_t{3});
  // The name a was added twice but takes one place, so c and d still fit as third and fourth.
  details.add("d", int64_t{4});
  details.add("e", int64_t{5});
  EXPECT_EQ(details.find("e"), nullptr);
  EXPECT_EQ(renderDescription("{{.a}}{{.b}}{{.c}}{{.d}}{{.e}}", details), "2x34");
}

// Many threads render at once, some the same catalogue templates, some
// templates that nobody has parsed yet, so readers and writers of the shared
// store of parsed templates meet.
TEST(RenderDescriptionTest, ConcurrentRenderingGivesCorrectTexts) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  // All threads start together, through a spinning gate rather than a
  // std::latch: without a futex (the Windows build) GCC 12's libstdc++ waits
  // on atomics through a pool of condition variables, and a std::latch there
  // once left this test waiting forever under Wine.
  std::atomic<int> arrived{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads run; arrived is
    // shared by reference and outlives the threads thanks to the joins below.
    threads.emplace_back([t, &arrived] {
      arrived.fetch_add(1);
      while (arrived.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        std::string name = std::string("member").append(std::to_string(t));
        Details details;
        details.add("property", name);
        // A failed ASSERT returns from this lambda, so it ends the rounds of this thread and not
        // the whole test.
        ASSERT_EQ(renderDescription(kindTemplate(Kind::kRequired), details), name + " is required");

        // A template not yet parsed: on even rounds the same one for all
        // threads, on odd rounds one per thread.
        int id = (round % 2 == 0) ? round : round * kThreads + t;
        // In round 4 each thread gets T4. In round 3 thread 5 computes 3 * 8 + 5 and gets T29, and
        // its text is "T29 3/member5 3".
        std::string label = std::string("T").append(std::to_string(id));
        std::string templ = label + " {{.n}}/{{.s}} {{.n}}";
        Details values;
        values.add("n", int64_t{round});
        values.add("s", std::string_view(name));
        std::string r = std::to_string(round);
        ASSERT_EQ(renderDescription(templ, values), label + " " + r + "/" + name + " " + r);
      }
    });
  }
  // Destroying a std::thread that was not joined ends the program, and the threads still use
  // arrived.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace vmfv::report
