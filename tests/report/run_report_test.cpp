/*
 * Checks what a run prints in the styles text, lines, summary, JSON, GitHub workflow commands and
 * JUnit XML, together with the helpers that escape text for them. A RunReport is made for one
 * style and one feed path, is told what happened through copyFailed, failed or validated, returns
 * the text to print, and then answers verdict. Many tests share a small feed whose violations
 * carry byte offsets, from which places are computed when the document is passed along. Further
 * tests cover grouping, schema locations, control bytes and the size ceiling.
 */
#include "report/run_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/internal/json_text.h"
#include "report/internal/junit_report.h"
#include "report/internal/summary.h"
#include "report/internal/workflow_commands.h"

namespace vmfv::report {
namespace {

// A feed whose violations stand at known places.
constexpr std::string_view kFeed =
    "{\n"
    "  \"titles\": [\n"
    "    {\"id\": 7, \"kind\": \"film\"},\n"
    "    {\"id\": true}\n"
    "  ]\n"
    "}\n";

// Places the error at the first occurrence of at in kFeed, so the first hit must be the intended
// one: "7" is found at byte 27. A text that the feed doesn't contain would give npos, which
// becomes -1 here.
ResultError violation(Kind kind, std::string field, Details details, std::string_view at) {
  ResultError error{kind, std::move(field), details};
  error.offset = static_cast<int64_t>(kFeed.find(at));
  return error;
}

// Also serves kinds whose message uses neither value, such as anyOf: a detail without a
// placeholder in the template leaves no trace in the text.
Details typeDetails(std::string_view expected, std::string_view given) {
  Details details;
  details.add("expected", expected);
  details.add("given", given);
  return details;
}

// Three violations: two of one kind in the same field of two elements, one
// missing member of the second element.
Outcome threeViolations() {
  // The three offsets come out as 27, 51 and 58. The missing member is reported at the opening
  // brace of the object that lacks it, so its text starts with that brace.
  Details kind;
  kind.add("property", "kind");
  Outcome outcome;
  outcome.result.add(violation(Kind::kType, "titles.0.id", typeDetails("string", "integer"), "7"));
  outcome.result.add(violation(Kind::kRequired, "titles.1", kind, "{\"id\": true}"));
  outcome.result.add(violation(Kind::kType, "titles.1.id", typeDetails("string", "boolean"), "true"));
  return outcome;
}

// The same three violations in several styles. For lines and summary there is also a stopped case,
// where the closing line says that more exist. The summary puts both titles.*.id errors in one
// group, with the array position replaced by a star, and JSON holds the single violations as well
// as the groups.
TEST(RunReportTest, ViolationsInEachStyle) {
  const Bytes document{std::string(kFeed)};
  struct Case {
    Style style;
    bool stopped;
    std::string out;
  };
  const Case cases[] = {
      {Style::kLines, false,
       "feed.json:3:12: titles.0.id: Invalid type. Expected: string, given: integer\n"
       "feed.json:4:5: titles.1: kind is required\n"
       "feed.json:4:12: titles.1.id: Invalid type. Expected: string, given: boolean\n"},
      {Style::kLines, true,
       "feed.json:3:12: titles.0.id: Invalid type. Expected: string, given: integer\n"
       "feed.json:4:5: titles.1: kind is required\n"
       "feed.json:4:12: titles.1.id: Invalid type. Expected: string, given: boolean\n"
       "feed.json: more than 3 errors; only the first 3 are listed\n"},
      {Style::kSummary, false,
       "2 x titles.*.id (invalid_type)\n"
       "    first at line 3, column 12: titles.0.id: Invalid type. Expected: string, given: integer\n"
       "1 x titles.* (required)\n"
       "    first at line 4, column 5: titles.1: kind is required\n"
       "Total: 3 errors in 2 groups\n"},
      {Style::kSummary, true,
       "2 x titles.*.id (invalid_type)\n"
       "    first at line 3, column 12: titles.0.id: Invalid type. Expected: string, given: integer\n"
       "1 x titles.* (required)\n"
       "    first at line 4, column 5: titles.1: kind is required\n"
       "Total: more than 3 errors; only the first 3 are grouped, in 2 groups\n"},
      {Style::kJson, false,
       "{\n"
       "  \"feed\": \"feed.json\",\n"
       "  \"valid\": false,\n"
       "  \"count\": 3,\n"
       "  \"stopped\": false,\n"
       "  \"violations\": [\n"
       "    {\"field\": \"titles.0.id\", \"pointer\": \"/titles/0/id\", \"line\": 3, \"column\": 12, \"offset\": 27, "
       "\"kind\": \"invalid_type\", \"keyword\": \"type\", \"schemaLocation\": null, \"message\": \"Invalid type. "
       "Expected: string, given: integer\"},\n"
       "    {\"field\": \"titles.1\", \"pointer\": \"/titles/1\", \"line\": 4, \"column\": 5, \"offset\": 51, \"kind\": "
       "\"required\", \"keyword\": \"required\", \"schemaLocation\": null, \"message\": \"kind is required\"},\n"
       "    {\"field\": \"titles.1.id\", \"pointer\": \"/titles/1/id\", \"line\": 4, \"column\": 12, \"offset\": 58, "
       "\"kind\": \"invalid_type\", \"keyword\": \"type\", \"schemaLocation\": null, \"message\": \"Invalid type. "
       "Expected: string, given: boolean\"}\n"
       "  ],\n"
       "  \"groups\": [\n"
       "    {\"pattern\": \"titles.*.id\", \"kind\": \"invalid_type\", \"count\": 2, \"example\": \"Invalid type. "
       "Expected: string, given: integer\", \"field\": \"titles.0.id\", \"line\": 3, \"column\": 12},\n"
       "    {\"pattern\": \"titles.*\", \"kind\": \"required\", \"count\": 1, \"example\": \"kind is required\", "
       "\"field\": \"titles.1\", \"line\": 4, \"column\": 5}\n"
       "  ]\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stopped ? "stopped " : "") + std::to_string(static_cast<int>(c.style)));
    Outcome outcome = threeViolations();
    // The argument is the number of errors listed, and it comes back in the text as "only the
    // first 3".
    if (c.stopped) outcome.result.markStoppedAt(3);
    RunReport report(c.style, "feed.json");
    EXPECT_EQ(report.validated(outcome, &document), c.out);
    // Asked after validated, since that call settles the verdict.
    EXPECT_EQ(report.verdict(), Verdict::kNotValid);
  }
}

TEST(RunReportTest, TextStyleIsTheNumberedList) {
  const Bytes document{std::string(kFeed)};
  RunReport report(Style::kText, "feed.json");
  // threeViolations builds an equal outcome for each side, so the two texts must match byte for
  // byte.
  EXPECT_EQ(report.validated(threeViolations(), &document), formatReport(threeViolations()));
}

// Without the document (or with one that changed since the walk) nothing
// has a place; the violations are all still there.
TEST(RunReportTest, ViolationsWithoutPlaces) {
  RunReport lines(Style::kLines, "f.json");
  // The field follows the feed's name directly, with no line and column in between.
  EXPECT_EQ(lines.validated(threeViolations(), nullptr),
            "f.json: titles.0.id: Invalid type. Expected: string, given: integer\n"
            "f.json: titles.1: kind is required\n"
            "f.json: titles.1.id: Invalid type. Expected: string, given: boolean\n");
  RunReport summary(Style::kSummary, "f.json");
  EXPECT_TRUE(summary.validated(threeViolations(), nullptr)
                  .starts_with("2 x titles.*.id (invalid_type)\n"
                               "    first: titles.0.id: Invalid type. Expected: string, given: integer\n"));
  RunReport json(Style::kJson, "f.json");
  // JSON keeps the keys and sets them to null, so a reader finds the same members with or without
  // places.
  EXPECT_NE(json.validated(threeViolations(), nullptr).find("\"line\": null, \"column\": null, \"offset\": null"),
            std::string::npos);
}

// The summary groups the causes: a combinator's violation whose causes are
// listed too is only counted, in one closing line; one without causes (a
// oneOf that several match) is a group, and so is one whose causes the list
// was cut before.
TEST(RunReportTest, SummaryGroupsCausesAndCountsWhatTheyExplain) {
  const Bytes document{std::string(kFeed)};
  Outcome outcome;
  // causes is the number of errors recorded after this one that explain it; 0 means that the error
  // stands for itself.
  auto add = [&](Kind kind, std::string field, std::string_view at, uint32_t causes) {
    ResultError error = violation(kind, std::move(field), typeDetails("string", "integer"), at);
    error.causes = causes;
    outcome.result.add(std::move(error));
  };
  // Its one cause comes right behind it, so this anyOf is counted in the closing line and gets no
  // group.
  add(Kind::kAnyOf, "titles.0", "{\"id\": 7", 1);
  add(Kind::kType, "titles.0.id", "7", 0);
  // Has no causes, so the type error that follows doesn't explain it and it forms a group,
  // although it is a combinator's violation too.
  add(Kind::kOneOf, "titles.1", "{\"id\": true}", 0);
  add(Kind::kType, "titles.1.id", "true", 0);
  add(Kind::kAllOf, "titles.1", "{\"id\": true}", 1);
  // Names two causes, but the list ends here, so nothing listed explains it and it forms a group.
  // The allOf before it has this very error as its one cause and is merely counted. The six errors
  // thus split into four in three groups and two explained ones.
  add(Kind::kAnyOf, "titles.1", "{\"id\": true}", 2);
  outcome.result.markStoppedAt(6);
  RunReport summary(Style::kSummary, "f.json");
  EXPECT_EQ(summary.validated(outcome, &document),
            "2 x titles.*.id (invalid_type)\n"
            "    first at line 3, column 12: titles.0.id: Invalid type. Expected: string, given: integer\n"
            "1 x titles.* (number_one_of)\n"
            "    first at line 4, column 5: titles.1: Must validate one and only one schema (oneOf)\n"
            "1 x titles.* (number_any_of)\n"
            "    first at line 4, column 5: titles.1: Must validate at least one schema (anyOf)\n"
            "Total: more than 6 errors; only the first 6 are grouped, in 3 groups\n"
            "Of these, 2 are anyOf (1) and allOf (1) errors that the errors above explain\n");
}

// Counts the places where part starts in text. The search goes on one byte after the last hit, so
// overlapping hits count too: "aa" occurs twice in "aaa".
size_t occurrences(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The json style asks once where the violations' nodes stand, each node
// once, and places each keyword below its node; a schema that is false is
// its own place; a node without a location, or none, has a null one. The
// other styles never ask.
TEST(RunReportTest, JsonPlacesKeywordsInTheSchema) {
  const Bytes document{std::string(kFeed)};
  Outcome outcome;
  // Like violation, but also ties the error to a node of the schema, which the JSON style has to
  // turn into a location.
  auto add = [&](Kind kind, std::string field, std::string_view at, SchemaNodeId node) {
    ResultError error = violation(kind, std::move(field), typeDetails("string", "integer"), at);
    error.schemaNode = node;
    outcome.result.add(std::move(error));
  };
  add(Kind::kType, "titles.0.id", "7", 4);
  add(Kind::kFalse, "titles.1", "{\"id\": true}", 9);
  add(Kind::kType, "titles.1.id", "true", 4);
  add(Kind::kRequired, "titles.1", "{\"id\": true}", 2);
  add(Kind::kMaximum, "titles", "[", kNoSchemaNode);
  std::vector<std::vector<SchemaNodeId>> asked;
  // Each call is noted as a list of its own, so asked shows how often the callback ran and with
  // which ids. The ids are copied because a span doesn't own what it points to. The answer holds
  // one text per id, in the order of the ids.
  outcome.locateNodes = [&asked](std::span<const SchemaNodeId> nodes) {
    asked.emplace_back(nodes.begin(), nodes.end());
    std::vector<std::string> found;
    for (const SchemaNodeId node : nodes) found.push_back(node == 2 ? "" : "file:///s.json#/d/n" + std::to_string(node));
    return found;
  };
  // These styles run before JSON, so an empty asked afterwards shows that none of them made a
  // call.
  for (const Style style : {Style::kText, Style::kLines, Style::kSummary}) {
    RunReport other(style, "f.json");
    (void)other.validated(outcome, &document);
  }
  EXPECT_TRUE(asked.empty());
  RunReport json(Style::kJson, "f.json");
  const std::string out = json.validated(outcome, &document);
  // The five violations carry the nodes 4, 9, 4, 2 and none. The second 4 is not asked for again,
  // the missing node is left out, and the ids keep the order of their first appearance.
  EXPECT_EQ(asked, (std::vector<std::vector<SchemaNodeId>>{{4, 9, 2}}));
  // Node 4 is located once but serves two violations, each with the keyword added to the location
  // as a last step.
  EXPECT_EQ(occurrences(out, "\"keyword\": \"type\", \"schemaLocation\": \"file:///s.json#/d/n4/type\""), 2u) << out;
  // For a schema that is false nothing is added: the location ends with the node itself.
  EXPECT_EQ(occurrences(out, "\"keyword\": \"false\", \"schemaLocation\": \"file:///s.json#/d/n9\""), 1u) << out;
  EXPECT_EQ(occurrences(out, "\"keyword\": \"required\", \"schemaLocation\": null"), 1u) << out;
  EXPECT_EQ(occurrences(out, "\"keyword\": \"maximum\", \"schemaLocation\": null"), 1u) << out;
}

TEST(RunReportTest, ValidAndFailedOutcomes) {
  Outcome failed;
  failed.failed = true;
  failed.failure = "open /s.json: no such file or directory";
  // Holds the complete output for each of the two outcomes. On failure the JSON document has a
  // failure object in place of the violations and groups. JUnit has one test case both times,
  // either a plain one or one that carries an error.
  struct Case {
    Style style;
    std::string valid;
    std::string failed;
  };
  const Case cases[] = {
      {Style::kText, "The document is valid\n", "Schema validation error: open /s.json: no such file or directory\n"},
      {Style::kLines, "", "f.json: Schema validation error: open /s.json: no such file or directory\n"},
      {Style::kSummary, "The document is valid\n",
       "Schema validation error: open /s.json: no such file or directory\n"},
      {Style::kJson,
       "{\n  \"feed\": \"f.json\",\n  \"valid\": true,\n  \"count\": 0,\n  \"stopped\": false,\n"
       "  \"violations\": [],\n  \"groups\": []\n}\n",
       "{\n  \"feed\": \"f.json\",\n  \"failure\": {\"stage\": \"validation\", \"message\": \"Schema validation error: "
       "open /s.json: no such file or directory\", \"line\": null, \"column\": null}\n}\n"},
      {Style::kGithub, "", "::error::Schema validation error: open /s.json: no such file or directory\n"},
      {Style::kJunit,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<testsuites name=\"vmfeedvalidator\" tests=\"1\" failures=\"0\" errors=\"0\">\n"
       "  <testsuite name=\"f.json\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\">\n"
       "    <testcase classname=\"schema\" name=\"valid\"/>\n"
       "  </testsuite>\n</testsuites>\n",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<testsuites name=\"vmfeedvalidator\" tests=\"1\" failures=\"0\" errors=\"1\">\n"
       "  <testsuite name=\"f.json\" tests=\"1\" failures=\"0\" errors=\"1\" skipped=\"0\">\n"
       "    <testcase classname=\"run\" name=\"validation\" file=\"f.json\">\n"
       "      <error type=\"validation\" message=\"Schema validation error: open /s.json: no such file or directory\">"
       "Schema validation error: open /s.json: no such file or directory\n</error>\n"
       "    </testcase>\n  </testsuite>\n</testsuites>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    RunReport valid(c.style, "f.json");
    // Neither outcome has a violation to place, so no document is passed.
    EXPECT_EQ(valid.validated(Outcome{}, nullptr), c.valid);
    EXPECT_EQ(valid.verdict(), Verdict::kValid);
    // The failed outcome gets a report of its own, so the verdict of the first can't carry over.
    RunReport fails(c.style, "f.json");
    EXPECT_EQ(fails.validated(failed, nullptr), c.failed);
    EXPECT_EQ(fails.verdict(), Verdict::kFailed);
  }
}

TEST(RunReportTest, CopyFailureDecidesTheVerdict) {
  // The failure holds its text twice: complete with a final newline, and as a bare message for
  // styles that put their own words around it. It has no position, so the lines style prints just
  // the feed's name before it.
  RunFailure copy{Stage::kCopy, "Error writing formatted JSON to 'c.json': full\n",
                  "Error writing formatted JSON to 'c.json': full", {}};
  RunReport lines(Style::kLines, "f.json");
  EXPECT_EQ(lines.copyFailed(copy), "f.json: Error writing formatted JSON to 'c.json': full\n");
  // The outcome itself is valid, yet the verdict below stays kFailed: a copy failure told earlier
  // outweighs it.
  EXPECT_EQ(lines.validated(Outcome{}, nullptr), "");
  EXPECT_EQ(lines.verdict(), Verdict::kFailed);
  // The junit style keeps it for its one document: a case with an error.
  RunReport junit(Style::kJunit, "f.json");
  EXPECT_EQ(junit.copyFailed(copy), "");
  // The copy failure comes out in the XML that validated returns, so copyFailed has to be called
  // before it.
  const std::string xml = junit.validated(threeViolations(), nullptr);
  // Three cases: the copy error, and two failures, as many as there are groups among the three
  // violations. The apostrophes in the message are written as entities, because the message is an
  // attribute value.
  EXPECT_NE(xml.find("<testsuite name=\"f.json\" tests=\"3\" failures=\"2\" errors=\"1\" skipped=\"0\">\n"
                     "    <testcase classname=\"run\" name=\"copy\" file=\"f.json\">\n"
                     "      <error type=\"copy\" message=\"Error writing formatted JSON to &apos;c.json&apos;: full\">"),
            std::string::npos)
      << xml;
  EXPECT_EQ(junit.verdict(), Verdict::kFailed);
}

// One line per violation, whatever a member name or the feed's name holds.
TEST(RunReportTest, LinesKeepEachViolationOnOneLine) {
  Outcome outcome;
  // Printed raw, this name would break the line after the a and leave a second line that looks
  // like a violation at 1:1. Written as \n and \r, the two bytes stay visible and the line stays
  // whole.
  outcome.result.add(ResultError{Kind::kFalse, "a\nf.json:1:1: b\r", Details{}});
  RunReport report(Style::kLines, "f.json");
  EXPECT_EQ(report.validated(outcome, nullptr), "f.json: a\\nf.json:1:1: b\\r: False always fails validation\n");
  // The feed's name starts each line, so a line break in it needs the same treatment.
  RunReport oddName(Style::kLines, "x\ny.json");
  EXPECT_EQ(oddName.validated(outcome, nullptr),
            "x\\ny.json: a\\nf.json:1:1: b\\r: False always fails validation\n");
}

// Control bytes of a member name, a value in a message, the feed's name or
// a failure's path reach neither the terminal nor a new line in the lines
// and summary styles; the text style prints them as they are, and so does
// the summary style with the excerpt of the feed under a syntax fault.
TEST(RunReportTest, ControlBytesEscapedInLinesAndSummary) {
  using namespace std::string_literals;
  // The s suffix keeps the length of the literal, so the text goes on after the NUL byte;
  // converted from a plain literal, it would end after the a.
  const std::string field = "a\0.b\tc\x7f\x1b[2J"s;
  Details details;
  details.add("property", "t\x1b[7m\x01\n");
  Outcome outcome;
  outcome.result.add(ResultError{Kind::kRequired, field, details});
  // The same fault as a whole text and in parts: message, position and context. The lines style
  // puts together path, position and message and leaves the excerpt out. Text and summary print
  // the whole text, the summary with the control byte of the first line escaped and the excerpt
  // left raw.
  RunFailure syntax{Stage::kSyntax,
                    "JSON syntax error in '/w/f\x1b].json' at line 1, character 3: invalid character '\\x00' "
                    "in string literal\nContext: \"\x1b\0\"\n  ^\n"s,
                    "invalid character '\\x00' in string literal", TextPosition{1, 3},
                    "Context: \"\x1b\0\"\n  ^\n"s};
  // violations is the output expected for the outcome and failure the one for the syntax fault,
  // both from a report on path.
  struct Case {
    Style style;
    std::string path;
    std::string violations;
    std::string failure;
  };
  const Case cases[] = {
      {Style::kLines, "f\x1b].json",
       "f\\x1b].json: a\\x00.b\\tc\\x7f\\x1b[2J: t\\x1b[7m\\x01\\n is required\n",
       "f\\x1b].json:1:3: invalid character '\\x00' in string literal\n"},
      {Style::kSummary, "f\x1b].json",
       "1 x a\\x00.b\\tc\\x7f\\x1b[2J (required)\n"
       "    first: a\\x00.b\\tc\\x7f\\x1b[2J: t\\x1b[7m\\x01\\n is required\n"
       "Total: 1 error in 1 group\n",
       "JSON syntax error in '/w/f\\x1b].json' at line 1, character 3: invalid character '\\x00' in string "
       "literal\nContext: \"\x1b\0\"\n  ^\n"s},
      {Style::kText, "f\x1b].json",
       "The document is not valid. Found 1 errors:\n1) Field: " + field + ", Error: t\x1b[7m\x01\n is required\n",
       syntax.text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    RunReport checked(c.style, c.path);
    EXPECT_EQ(checked.validated(outcome, nullptr), c.violations);
    // A syntax fault comes without an outcome, so it is told through failed, on a report that
    // never saw validated.
    RunReport failed(c.style, c.path);
    EXPECT_EQ(failed.failed(syntax), c.failure);
  }
  // Every control byte has its escape.
  std::string all;
  // Bytes 0x00 to 0x1f and then 0x7f, 33 in all. Those from 7 to 13 have letter escapes, \a to \r;
  // the others are written as \x and two hex digits.
  for (int c = 0; c < 0x20; ++c) all.push_back(static_cast<char>(c));
  all.push_back('\x7f');
  Outcome every;
  every.result.add(ResultError{Kind::kFalse, all, Details{}});
  RunReport lines(Style::kLines, "f.json");
  EXPECT_EQ(lines.validated(every, nullptr),
            "f.json: \\x00\\x01\\x02\\x03\\x04\\x05\\x06\\a\\b\\t\\n\\v\\f\\r\\x0e\\x0f\\x10\\x11\\x12\\x13\\x14"
            "\\x15\\x16\\x17\\x18\\x19\\x1a\\x1b\\x1c\\x1d\\x1e\\x1f\\x7f: False always fails validation\n");
}

// Every style stops listing before its text passes the ceiling, whatever
// the violations' texts make of it (JSON escapes a control byte in six
// bytes and writes a field twice), says that more exist, and lists the first
// violation whatever its size.
TEST(RunReportTest, EveryStyleStaysWithinTheCeiling) {
  // A single copy of this name takes 300 bytes raw and 1800 in JSON, where each byte is written as
  // a six-byte escape.
  const std::string controlName(300, '\x01');
  Details details;
  details.add("property", controlName);
  Outcome outcome;
  // The number in front keeps the fields distinct, so the summary can't fold them into one group.
  // Even unescaped, 100 fields of over 300 bytes make more than 30000 bytes, so the full list
  // passes the ceiling of 20000 in each style.
  for (int i = 0; i < 100; ++i) {
    outcome.result.add(ResultError{Kind::kAdditionalProperties, "f" + std::to_string(i) + controlName, details});
  }
  constexpr size_t kCeiling = 20000;
  for (Style style : {Style::kText, Style::kLines, Style::kSummary, Style::kJson, Style::kGithub, Style::kJunit}) {
    SCOPED_TRACE(static_cast<int>(style));
    RunReport report(style, "feed.json", kCeiling);
    const std::string out = report.validated(outcome, nullptr);
    // The limit holds for the whole text, including the closing note that more errors exist.
    EXPECT_LE(out.size(), kCeiling);
    const bool listsAll = style == Style::kText && out.size() > 100 * 600;
    EXPECT_FALSE(listsAll);
    // JSON tells of the cut with a flag, the other styles with a sentence.
    if (style == Style::kJson) {
      EXPECT_NE(out.find("\"stopped\": true"), std::string::npos);
    } else {
      EXPECT_NE(out.find("only the first"), std::string::npos) << out.substr(0, 200);
    }
    EXPECT_EQ(report.verdict(), Verdict::kNotValid);
    // The first violation, though alone larger than a small ceiling.
    RunReport tiny(style, "feed.json", 10);
    // The first field alone has 302 bytes, far more than the ceiling of 10, and is listed all the
    // same, so a report that isn't valid shows at least one violation.
    EXPECT_NE(tiny.validated(outcome, nullptr).find("f0"), std::string::npos);
  }
  // Below the ceiling, nothing changes.
  EXPECT_EQ(RunReport(Style::kText, "feed.json", 1 << 20).validated(outcome, nullptr), formatReport(outcome));
}

// Errors share a group when pattern and kind agree; larger groups come first, and equal ones
// follow the order of their first error. A has the errors 0 and 3 and B has 1 and 5, so both count
// 2 and A leads because it starts earlier.
TEST(SummaryTest, LargestGroupFirstThenFirstOccurrence) {
  std::vector<ResultError> errors;
  auto add = [&errors](Kind kind, std::string field) { errors.push_back(ResultError{kind, std::move(field), Details{}}); };
  add(Kind::kFalse, "a.0");        // group A: a.* false
  add(Kind::kFalse, "b");          // group B
  add(Kind::kRequired, "a.1");     // group C: same pattern, other kind
  add(Kind::kFalse, "a.7");        // A
  add(Kind::kFalse, "c");          // group D
  add(Kind::kFalse, "b");          // B
  ResultError star{Kind::kFalse, "a.*", Details{}};
  // The flag beside each name tells an array position from a member. With both false the star is a
  // plain name, so this error may not join group A, although the two patterns print alike.
  star.segments = std::make_shared<const PathSegments>(PathSegments{{"a", false}, {"*", false}});
  errors.push_back(star);          // group E: a member named "*" is no array position
  const std::vector<internal::Group> groups = internal::groupErrors(errors);
  ASSERT_EQ(groups.size(), 5u);
  // Pairs of a pattern and the index of the group's first error. The pattern a.* appears three
  // times: for the array positions with kFalse, for the one with kRequired, and for the member
  // named by a star.
  const std::vector<std::pair<std::string, size_t>> expected = {{"a.*", 0}, {"b", 1}, {"a.*", 2}, {"c", 4}, {"a.*", 6}};
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(groups[i].pattern, expected[i].first);
    EXPECT_EQ(groups[i].first, expected[i].second);
    EXPECT_EQ(groups[i].count, i < 2 ? 2u : 1u);
  }
}

// The escapes the runner undoes: in a message '%', CR and LF; in a property
// also ':' and ','. Other control bytes as in the lines style.
TEST(WorkflowCommandsTest, EscapesAsTheRunnerReads) {
  // data is the form for the message at the end of a command. property is the form for values such
  // as file and title, where a raw comma or colon would be taken for the end of the value.
  struct Row {
    const char* name;
    std::string_view text;
    std::string_view data;
    std::string_view property;
  };
  using namespace std::string_view_literals;
  // The percent sign has to be escaped as well: 100%25 goes out as 100%2525, which the runner
  // turns back into 100%25; left alone, it would be read as 100%. The row with other controls
  // needs the sv suffix, because its text goes on after a NUL byte.
  const Row rows[] = {
      {"plain", "titles.0.id", "titles.0.id", "titles.0.id"},
      {"percent first", "100%25", "100%2525", "100%2525"},
      {"comma and colon", "a,b:c::d", "a,b:c::d", "a%2Cb%3Ac%3A%3Ad"},
      {"line breaks", "a\r\nb\n", "a%0D%0Ab%0A", "a%0D%0Ab%0A"},
      {"other controls", "\t\x1b[7m\0\x7f"sv, "\\t\\x1b[7m\\x00\\x7f", "\\t\\x1b[7m\\x00\\x7f"},
      {"bytes beyond ASCII", "\xC3\xA9\xFF", "\xC3\xA9\xFF", "\xC3\xA9\xFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The helpers append to the string they are given, so each starts with an empty one.
    std::string data;
    internal::appendCommandData(data, row.text);
    EXPECT_EQ(data, row.data);
    std::string property;
    internal::appendCommandProperty(property, row.text);
    EXPECT_EQ(property, row.property);
  }
  Outcome outcome;
  outcome.result.add(ResultError{Kind::kFalse, "a,b:c", Details{}});
  // Adds the second command, a warning for the feed as a whole, which therefore has a file but no
  // title.
  outcome.result.markStoppedAt(1);
  RunReport github(Style::kGithub, "d,1%/f.json");
  EXPECT_EQ(github.validated(outcome, nullptr),
            "::error file=d%2C1%25/f.json,title=a%2Cb%3Ac::False always fails validation\n"
            "::warning file=d%2C1%25/f.json::more than 1 errors; only the first 1 are listed\n");
  // The position becomes line and col. The comma in the message stays as it is, since a message is
  // escaped as data and not as a property.
  RunFailure syntax{Stage::kSyntax, "text\n", "invalid character ',' looking for beginning of value",
                    TextPosition{2, 7}, ""};
  RunReport failed(Style::kGithub, "f.json");
  EXPECT_EQ(failed.failed(syntax),
            "::error file=f.json,line=2,col=7::invalid character ',' looking for beginning of value\n");
}

// Character data and attribute values that every XML 1.0 parser reads back
// as written, where XML can hold them at all.
TEST(XmlTextTest, EscapesForXml) {
  // content is the form between tags, where quotes may stay as they are; attribute is the form
  // inside a quoted value.
  struct Row {
    const char* name;
    std::string_view text;
    std::string_view content;
    std::string_view attribute;
  };
  using namespace std::string_view_literals;
  // A parser turns a raw tab or line feed in an attribute into a space, and a raw carriage return
  // into a line feed even in content, so these go out as character references. NUL, 0x01 and 0x1b
  // can't stand in XML 1.0 even as references and are shown as backslash text. A stray byte and
  // U+FFFF become U+FFFD, the bytes EF BF BD.
  const Row rows[] = {
      {"markup", "a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
      {"quotes", "\"'", "\"'", "&quot;&apos;"},
      {"line breaks and tab", "a\nb\r\tc", "a\nb&#13;\tc", "a&#10;b&#13;&#9;c"},
      {"controls XML forbids", "\0\x01\x1b\x7f"sv, "\\x00\\x01\\x1b\\x7f", "\\x00\\x01\\x1b\\x7f"},
      {"UTF-8 kept", "\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"stray byte", "a\xFF", "a\xEF\xBF\xBD", "a\xEF\xBF\xBD"},
      {"noncharacter U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string content;
    // The last argument chooses the form: false for content, true for an attribute value.
    internal::appendXmlText(content, row.text, false);
    EXPECT_EQ(content, row.content);
    std::string attribute;
    internal::appendXmlText(attribute, row.text, true);
    EXPECT_EQ(attribute, row.attribute);
  }
}

// The output must be valid UTF-8 whatever the input holds, as a member name taken from a feed may
// contain broken sequences.
TEST(JsonTextTest, EscapesAndRepairsUtf8) {
  struct Row {
    const char* name;
    std::string_view text;
    std::string_view json;
  };
  using namespace std::string_view_literals;
  // Broken UTF-8 is replaced byte by byte with U+FFFD: the cut sequence of two bytes gives two,
  // the surrogate three, the code point beyond the range four. 0x7f may stand raw in a JSON string
  // and is kept. The stray byte row splits its literal because b is a hex digit and would
  // otherwise be read as part of the escape before it.
  const Row rows[] = {
      {"plain", "abc", "\"abc\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls", "\x01\x1f\x7f"sv, "\"\\u0001\\u001f\x7f\""},
      {"NUL", "a\0b"sv, "\"a\\u0000b\""},
      {"UTF-8 kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"stray byte", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"cut sequence", "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong form", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    // The helper writes the surrounding quotes too, so out is a complete JSON string.
    internal::appendJsonString(out, row.text);
    EXPECT_EQ(out, row.json);
  }
}

}  // namespace
}  // namespace vmfv::report
