// The report styles for people and pipelines, read by what would read them:
// a file:line:column: matcher for lines, a strict JSON parser and the
// report's own JSON Schema for json; and the exit statuses of -exit-status.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"
#include "testrun/paths.h"

namespace vmfv::e2e {
namespace {

const std::string kSchema = R"({
  "type": "object",
  "required": ["feedId", "titles"],
  "properties": {
    "feedId": {"type": "string"},
    "titles": {
      "type": "array",
      "items": {
        "type": "object",
        "required": ["id"],
        "additionalProperties": false,
        "properties": {
          "id": {"type": "string", "pattern": "^t[0-9]+$"},
          "a.b": {"type": "integer"},
          "tags": {"type": "array", "items": {"type": "string"}}
        }
      }
    }
  }
})";

// Six violations at places counted by hand: a carriage return is a byte of
// its line, a tab one column.
const std::string kFeed =
    "{\r\n"
    "  \"feedId\": 42,\r\n"                       // 2:13 feedId is no string
    "  \"titles\": [\n"
    "    {\"id\": \"t1\", \"tags\": [\"a\", 7]},\n"  // 4:32 a tag that is no string
    "\t{\"id\": \"x2\", \"extra\": true},\n"         // 5:9 pattern; 5:15 the key of a member not allowed
    "    {\"a.b\": \"no\"}\n"                       // 6:5 no id; 6:13 a.b is no integer
    "  ]\n"
    "}\n";

const std::vector<std::string> kLines = {
    "data/feed.json:2:13: feedId: Invalid type. Expected: string, given: integer",
    "data/feed.json:4:32: titles.0.tags.1: Invalid type. Expected: string, given: integer",
    "data/feed.json:5:9: titles.1.id: Does not match pattern '^t[0-9]+$'",
    "data/feed.json:5:15: titles.1: Additional property extra is not allowed",
    "data/feed.json:6:5: titles.2: id is required",
    "data/feed.json:6:13: titles.2.a.b: Invalid type. Expected: integer, given: string",
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A sandbox with the feed in data/ and the schema beside the working directory.
struct StyledRun {
  Sandbox box;
  StyledRun() { box.write({{"data/feed.json", kFeed}, {"schema.json", kSchema}}); }
  RunResult run(const std::vector<std::string>& more) const {
    std::vector<std::string> args = {"-feed", "data/feed.json", "-schema", "schema.json"};
    args.insert(args.end(), more.begin(), more.end());
    return box.run(args);
  }
};

// Members of one object are visited in no fixed order, so the lines are
// compared as a set; each must be what a compiler-output matcher reads.
TEST(ReportStyles, LinesAtKnownPlaces) {
  StyledRun s;
  RunResult r = s.run({"-report", "lines"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = splitLines(r.out);
  EXPECT_EQ(sorted(lines), sorted(kLines));
  const std::regex matcher(R"(^([^:\n]+):([0-9]+):([0-9]+): ([^\n]*)$)");
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, matcher));
    EXPECT_EQ(m[1].str(), "data/feed.json");
  }
}

// A column counts bytes, as vim's quickfix jump reads it: a character of
// two bytes is two columns, a tab one.
TEST(ReportStyles, ColumnsCountBytes) {
  Sandbox box;
  box.write({{"feed.json", "{\"\xC3\xA9\":\t1}"}, {"schema.json", R"({"additionalProperties": {"type": "string"}})"}});
  RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-report", "lines"});
  EXPECT_EQ(r.out, "feed.json:1:8: \xC3\xA9: Invalid type. Expected: string, given: integer\n");
}

TEST(ReportStyles, SummaryGroupsAcrossElements) {
  Sandbox box;
  // The same fault in three elements and another in one.
  box.write({{"feed.json", "[\n {\"d\": \"1\"},\n {\"d\": 2},\n {\"d\": \"3\"},\n {\"d\": \"4\", \"x\": 1}\n]\n"},
             {"schema.json",
              R"({"items": {"properties": {"d": {"type": "integer"}}, "additionalProperties": false}})"}});
  RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-report", "summary"});
  EXPECT_EQ(r.out,
            "3 x *.d (invalid_type)\n"
            "    first at line 2, column 8: 0.d: Invalid type. Expected: integer, given: string\n"
            "1 x * (additional_property_not_allowed)\n"
            "    first at line 5, column 13: 3: Additional property x is not allowed\n"
            "Total: 4 errors in 2 groups\n");
  EXPECT_EQ(r.err, "");
}

// The summary puts the causes first: allOf and oneOf violations whose causes
// are listed are counted in the closing line, not grouped; a oneOf that
// both alternatives match stays a group.
TEST(ReportStyles, SummaryPutsCausesFirst) {
  Sandbox box;
  box.write({{"feed.json", "[\n {\"d\": \"1\"},\n {\"d\": \"2\"},\n {\"d\": 3, \"o\": 5},\n {\"o\": \"x\"}\n]\n"},
             {"schema.json", R"({"items": {"allOf": [{"properties": {"d": {"type": "integer"}}}],
                                            "properties": {"o": {"oneOf": [{"minimum": 0}, {"maximum": 9},
                                                                           {"type": "integer"}]}}}})"}});
  RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-report", "summary"});
  EXPECT_EQ(r.out,
            "2 x *.d (invalid_type)\n"
            "    first at line 2, column 8: 0.d: Invalid type. Expected: integer, given: string\n"
            "2 x *.o (number_one_of)\n"
            "    first at line 4, column 16: 2.o: Must validate one and only one schema (oneOf)\n"
            "Total: 6 errors in 2 groups\n"
            "Of these, 2 are allOf (2) errors that the errors above explain\n");
  EXPECT_EQ(r.err, "");
}

// A strict parser (UTF-8 only, no duplicate handling needed) reads each
// document, and the tool itself validates it against docs/report.schema.json.
TEST(ReportStyles, JsonReadsAndFollowsItsSchema) {
  StyledRun s;
  // Member names that a pointer must escape, a control character and bytes
  // that are not UTF-8.
  s.box.write({{"odd.json", "{\"a/b\": {\"m~n\": 1}, \"c\\u0001\": 2, \"\xFF\xFE\": 3}"},
               {"odd.schema.json", R"({"additionalProperties": {"type": "string"}})"},
               {"bad.json", "{\n  \"a\": [1,,2]\n}"},
               {"bad.schema.json", "{\n  \"type\": \"object\",\n}"},
               {"valid.json", R"({"feedId": "f", "titles": []})"},
               {"out/", ""}});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string summary;  // printed by the parser: valid, count, stopped, pointers, failure stage
  };
  const std::string dir = s.box.dir();
  const Case cases[] = {
      {"violations",
       {"-feed", "data/feed.json", "-schema", "schema.json"},
       "valid=False count=6 stopped=False pointers=/feedId,/titles/0/tags/1,/titles/1,/titles/1/id,/titles/2,"
       "/titles/2/a.b places=2:13,4:32,5:15,5:9,6:13,6:5 groups=6"},
      {"stopped", {"-feed", "data/feed.json", "-schema", "schema.json", "-max-errors", "2"},
       "valid=False count=2 stopped=True"},
      {"odd names", {"-feed", "odd.json", "-schema", "odd.schema.json"},
       "valid=False count=3 stopped=False pointers=/a~1b,/c\x01,/\xEF\xBF\xBD\xEF\xBF\xBD places=1:32,1:41,1:9 groups=3"},
      {"valid", {"-feed", "valid.json", "-schema", "schema.json"}, "valid=True count=0 stopped=False"},
      {"syntax error", {"-feed", "bad.json"}, "failure=syntax at 2:11"},
      {"missing feed", {"-feed", "missing.json"}, "failure=read"},
      {"missing schema", {"-feed", "data/feed.json", "-schema", "none.json"}, "failure=validation"},
      {"schema not JSON", {"-feed", "data/feed.json", "-schema", "bad.schema.json"},
       "failure=validation at 3:1 in bad.schema.json"},
      {"copy not written", {"-feed", "data/feed.json", "-schema", "schema.json", "-output", "out"},
       "valid=False count=6 stopped=False copy=copy"},
  };
  const std::string parse =
      "import json, sys\n"
      "sys.stdout = open(sys.argv[3], 'w', encoding='utf-8', errors='surrogateescape')\n"
      "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
      "if 'failure' in d:\n"
      "    f = d['failure']\n"
      "    at = ' at %d:%d' % (f['line'], f['column']) if f['line'] else ''\n"
      "    if 'document' in f: at += ' in ' + f['document']\n"
      "    print('failure=%s%s' % (f['stage'], at), end='')\n"
      "    sys.exit(0)\n"
      "print('valid=%s count=%d stopped=%s' % (d['valid'], d['count'], d['stopped']), end='')\n"
      "if sys.argv[2] == 'all':\n"
      "    v = d['violations']\n"
      "    print(' pointers=' + ','.join(sorted(x['pointer'] for x in v)), end='')\n"
      "    print(' places=' + ','.join(sorted('%d:%d' % (x['line'], x['column']) for x in v)), end='')\n"
      "    print(' groups=%d' % len(d['groups']), end='')\n"
      "if 'copyFailure' in d: print(' copy=' + d['copyFailure']['stage'], end='')\n";
  s.box.write({{"parse.py", parse}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-report", "json"});
    RunResult r = s.box.run(args);
    EXPECT_EQ(r.err, "");
    s.box.write({{"report.json", r.out}});
    const bool all = std::string(c.summary).find("pointers=") != std::string::npos;
    // Python runs on the host side under Wine too; it writes what it read
    // to a file.
    const std::optional<int> parsed =
        testrun::runHostProgram({"python3", testrun::hostPath(dir + "/parse.py"), testrun::hostPath(dir + "/report.json"),
                                 all ? "all" : "some", testrun::hostPath(dir + "/parsed.txt")});
    ASSERT_TRUE(parsed.has_value()) << "python3 is needed";
    EXPECT_EQ(*parsed, 0) << r.out;
    EXPECT_EQ(testrun::readWhole(dir + "/parsed.txt"), c.summary) << r.out;
    RunResult checked = s.box.run({"-feed", "report.json", "-schema", testrun::sourceDir() +
                                   "/docs/report.schema.json", "-report", "lines", "-exit-status"});
    EXPECT_EQ(checked.out, "") << r.out;
    EXPECT_EQ(checked.status, 0);
  }
}

// Each violation of the json style names the keyword that failed and where
// it stands: resolving the pointer in the document that the URI names lands
// on that keyword (on the schema itself for false), through a "$ref" into
// another file, names a pointer and a URI must escape, and combinators. The
// offset is that of the line and column.
TEST(ReportStyles, JsonNamesTheKeywordAndWhereItStands) {
  Sandbox box;
  box.write({{"my schemas/feed.schema.json", R"({
      "type": "object",
      "properties": {
        "a/b~c d%": {"$ref": "parts/defs.json#/definitions/count"},
        "closed": false,
        "either": {"anyOf": [{"type": "string"}, {"type": "integer", "maximum": 3}]},
        "both": {"allOf": [{"minLength": 2}, {"pattern": "^x"}]}
      },
      "required": ["missing"]
    })"},
             {"my schemas/parts/defs.json", R"({"definitions": {"count": {"type": "integer", "minimum": 10}}})"},
             {"feed.json", "{\n  \"a/b~c d%\": 5,\n  \"closed\": 1,\n  \"either\": 7,\n  \"both\": \"y\"\n}\n"}});
  RunResult r = box.run({"-feed", "feed.json", "-schema", "my schemas/feed.schema.json", "-report", "json"});
  EXPECT_EQ(r.err, "");
  box.write({{"report.json", r.out}});
  const std::string resolve =
      "import json, sys, urllib.parse\n"
      "report = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "feed = open(sys.argv[2], 'rb').read()\n"
      "seen = []\n"
      "for v in report['violations']:\n"
      "    uri, fragment = v['schemaLocation'].split('#', 1)\n"
      "    assert uri.startswith('file:///'), uri\n"
      "    path = urllib.parse.unquote(uri[len('file://'):])\n"
      "    if len(path) > 2 and path[2] == ':':\n"  // file:///C:/... names a Windows path
      "        path = path[1:]\n"
      "    if path.startswith(sys.argv[4]):\n"  // the run's directory as the tool sees it, as the host sees it
      "        path = sys.argv[5] + path[len(sys.argv[4]):]\n"
      "    node = json.load(open(path, encoding='utf-8'))\n"
      "    tokens = [t.replace('~1', '/').replace('~0', '~') for t in urllib.parse.unquote(fragment).split('/')[1:]]\n"
      "    for t in tokens:\n"
      "        node = node[int(t)] if isinstance(node, list) else node[t]\n"
      "    if v['keyword'] == 'false':\n"
      "        assert node is False, v\n"
      "    else:\n"
      "        assert tokens[-1] == v['keyword'], v\n"
      "    before = feed[:v['offset']]\n"
      "    assert (before.count(b'\\n') + 1, len(before) - (before.rfind(b'\\n') + 1) + 1) == (v['line'], v['column']), v\n"
      "    seen.append('%s %s %s' % (v['field'], v['keyword'], '/'.join(uri.split('/')[-2:]) + '#' + fragment))\n"
      "open(sys.argv[3], 'w', encoding='utf-8').write('\\n'.join(sorted(seen)))\n";
  box.write({{"resolve.py", resolve}});
  auto toForwardSlashes = [](std::string path) {
    for (char& ch : path) {
      if (ch == '\\') ch = '/';
    }
    return path;
  };
  const std::string dir = box.dir();
  const std::optional<int> status =
      testrun::runHostProgram({"python3", testrun::hostPath(dir + "/resolve.py"), testrun::hostPath(dir + "/report.json"),
                               testrun::hostPath(dir + "/feed.json"), testrun::hostPath(dir + "/seen.txt"),
                               toForwardSlashes(dir), testrun::hostPath(dir)});
  ASSERT_TRUE(status.has_value()) << "python3 is needed";
  ASSERT_EQ(*status, 0) << r.out;
  EXPECT_EQ(testrun::readWhole(dir + "/seen.txt"),
            "(root) required my%20schemas/feed.schema.json#/required\n"
            "a/b~c d% minimum parts/defs.json#/definitions/count/minimum\n"
            "both allOf my%20schemas/feed.schema.json#/properties/both/allOf\n"
            "both minLength my%20schemas/feed.schema.json#/properties/both/allOf/0/minLength\n"
            "both pattern my%20schemas/feed.schema.json#/properties/both/allOf/1/pattern\n"
            "closed false my%20schemas/feed.schema.json#/properties/closed\n"
            "either anyOf my%20schemas/feed.schema.json#/properties/either/anyOf\n"
            "either maximum my%20schemas/feed.schema.json#/properties/either/anyOf/1/maximum")
      << r.out;
  RunResult checked = box.run({"-feed", "report.json", "-schema", vmfv::testrun::sourceDir() +
                               "/docs/report.schema.json", "-report", "lines", "-exit-status"});
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(checked.status, 0);
}

// The github style as a runner reads it: each line one command whose
// properties and message, unescaped by the format's rules, give back the
// feed's path, the place and the field, whatever they hold (',', ':', '%',
// line breaks); a failure without a place is a bare ::error::.
TEST(ReportStyles, GithubCommandsReadBackWhole) {
  Sandbox box;
  const std::string feed = "{\n  \"a,b\": 1,\n  \"c:d::e\": 2,\n  \"100%25\": 3,\n  \"two\\nlines\\r\": 4\n}\n";
  box.write({{"d,1%/feed.json", feed},
             {"schema.json", R"({"additionalProperties": {"type": "string"}})"},
             {"valid.json", "{}"},
             {"bad.json", "{\"a\": [1,,2]}"}});
  RunResult r = box.run({"-feed", "d,1%/feed.json", "-schema", "schema.json", "-report", "github"});
  EXPECT_EQ(r.err, "");
  box.write({{"commands.txt", r.out}});
  // The unescaping of the runner: %0D, %0A, %3A, %2C and %25 (the last, so
  // that an escaped '%' is not read again).
  const std::string read =
      "import sys\n"
      "def unescape(t, prop):\n"
      "    t = t.replace('%0D', '\\r').replace('%0A', '\\n')\n"
      "    if prop: t = t.replace('%3A', ':').replace('%2C', ',')\n"
      "    return t.replace('%25', '%')\n"
      "out = []\n"
      "for line in open(sys.argv[1], encoding='utf-8', newline='\\n').read().split('\\n')[:-1]:\n"
      "    assert line.startswith('::error'), line\n"
      "    head, message = line[2:].split('::', 1)\n"
      "    command, _, props = head.partition(' ')\n"
      "    fields = dict(p.split('=', 1) for p in props.split(',')) if props else {}\n"
      "    fields = {k: unescape(v, True) for k, v in fields.items()}\n"
      "    out.append(repr((command, fields.get('file'), fields.get('line'), fields.get('col'), fields.get('title'),\n"
      "                     unescape(message, False))))\n"
      "open(sys.argv[2], 'w', encoding='utf-8').write('\\n'.join(sorted(out)))\n";
  box.write({{"read.py", read}});
  const std::string dir = box.dir();
  auto decoded = [&](const std::string& out) -> std::string {
    box.write({{"commands.txt", out}});
    const std::optional<int> status = testrun::runHostProgram(
        {"python3", testrun::hostPath(dir + "/read.py"), testrun::hostPath(dir + "/commands.txt"),
         testrun::hostPath(dir + "/decoded.txt")});
    EXPECT_TRUE(status.has_value()) << "python3 is needed";
    EXPECT_EQ(status.value_or(1), 0) << out;
    return testrun::readWhole(dir + "/decoded.txt");
  };
  const std::string type = "Invalid type. Expected: string, given: integer";
  EXPECT_EQ(decoded(r.out),
            "('error', 'd,1%/feed.json', '2', '10', 'a,b', '" + type + "')\n"
            "('error', 'd,1%/feed.json', '3', '13', 'c:d::e', '" + type + "')\n"
            "('error', 'd,1%/feed.json', '4', '13', '100%25', '" + type + "')\n"
            "('error', 'd,1%/feed.json', '5', '19', 'two\\nlines\\r', '" + type + "')")
      << r.out;
  EXPECT_EQ(box.run({"-feed", "valid.json", "-schema", "schema.json", "-report", "github"}).out, "");
  EXPECT_EQ(box.run({"-feed", "bad.json", "-report", "github"}).out,
            "::error file=bad.json,line=1,col=10::invalid character ',' looking for beginning of value\n");
  EXPECT_EQ(box.run({"-feed", "valid.json", "-schema", "none.json", "-report", "github"}).out,
            box.expand("::error::Schema validation error: open {dir}/none.json: no such file or directory\n"));
}

// The junit style as a CI server reads it: Python's XML parser reads every
// document, whatever the fields hold (markup, quotes, control bytes, bytes
// that are not UTF-8); one failing case per group of root causes with its
// count, first place and message; one passing case for a valid feed; one
// case with an error for a run that could not check the feed.
TEST(ReportStyles, JunitReadsAsTestResults) {
  Sandbox box;
  // Member names with markup, quotes, a control byte and a byte that is
  // not UTF-8.
  box.write({{"feed.json", "[\n {\"<&'\\\">\\u0001\": \"x\", \"id\": 1},\n {\"id\": true, \"\xFF\": \"z\"},\n"
                           " {\"id\": 3, \"<&'\\\">\\u0001\": \"y\"}\n]\n"},
             {"schema.json", R"({"items": {"allOf": [{"properties": {"id": {"type": "integer"}}}],
                                            "additionalProperties": {"type": "integer"}}})"},
             {"valid.json", "[]"},
             {"bad.json", "[1,,2]"},
             {"out/", ""}});
  const std::string read =
      "import sys, xml.etree.ElementTree as ET\n"
      "root = ET.parse(sys.argv[1]).getroot()\n"
      "assert root.tag == 'testsuites', root.tag\n"
      "suite, = root.findall('testsuite')\n"
      "lines = ['suite %s tests=%s failures=%s errors=%s' % (suite.get('name'), suite.get('tests'),\n"
      "         suite.get('failures'), suite.get('errors'))]\n"
      "for case in suite.findall('testcase'):\n"
      "    f = case.find('failure')\n"
      "    e = case.find('error')\n"
      "    line = 'case %s %s' % (case.get('classname'), case.get('name'))\n"
      "    if f is not None: line += ' FAILED %s | %s' % (f.get('message'), f.text)\n"
      "    if e is not None: line += ' ERROR %s | %s' % (e.get('message'), e.text)\n"
      "    lines.append(line)\n"
      "out = suite.find('system-out')\n"
      "if out is not None: lines.append('out ' + out.text)\n"
      "open(sys.argv[2], 'w', encoding='utf-8', errors='surrogateescape').write('\\n'.join(lines))\n";
  box.write({{"read.py", read}});
  const std::string dir = box.dir();
  auto parsed = [&](const std::vector<std::string>& args) -> std::string {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-report", "junit"});
    RunResult r = box.run(all);
    EXPECT_EQ(r.err, "");
    box.write({{"report.xml", r.out}});
    const std::optional<int> status = testrun::runHostProgram(
        {"python3", testrun::hostPath(dir + "/read.py"), testrun::hostPath(dir + "/report.xml"),
         testrun::hostPath(dir + "/parsed.txt")});
    EXPECT_TRUE(status.has_value()) << "python3 is needed";
    EXPECT_EQ(status.value_or(1), 0) << r.out;
    return testrun::readWhole(dir + "/parsed.txt");
  };
  const std::string type = "Invalid type. Expected: integer, given: ";
  EXPECT_EQ(parsed({"-feed", "feed.json", "-schema", "schema.json"}),
            "suite feed.json tests=3 failures=3 errors=0\n"
            "case invalid_type *.<&'\">\\x01 FAILED 2 errors; first at line 2, column 19: 0.<&'\">\\x01: " + type +
                "string | 2 errors\nfirst at line 2, column 19: 0.<&'\">\\x01: " + type + "string\n"
            "case invalid_type *.id FAILED 2 errors; first at line 3, column 9: 1.id: " + type +
                "boolean | 2 errors\nfirst at line 3, column 9: 1.id: " + type + "boolean\n"
            "case invalid_type *.\xEF\xBF\xBD FAILED 1 error; first at line 3, column 20: 1.\xEF\xBF\xBD: " + type +
                "string | 1 error\nfirst at line 3, column 20: 1.\xEF\xBF\xBD: " + type + "string\n"
            "out 1 more error, allOf (1), explained by the errors above\n");
  EXPECT_EQ(parsed({"-feed", "valid.json", "-schema", "schema.json"}),
            "suite valid.json tests=1 failures=0 errors=0\ncase schema valid");
  // The error's text is what the text style prints.
  EXPECT_EQ(parsed({"-feed", "bad.json"}),
            "suite bad.json tests=1 failures=0 errors=1\ncase run syntax ERROR invalid character ',' looking for "
            "beginning of value | " + box.run({"-feed", "bad.json"}).out);
  const std::string copyLine = box.run({"-feed", "valid.json", "-schema", "schema.json", "-output", "out"}).out;
  ASSERT_TRUE(copyLine.starts_with("Error writing formatted JSON to 'out': ")) << copyLine;
  EXPECT_EQ(parsed({"-feed", "valid.json", "-schema", "schema.json", "-output", "out"}),
            "suite valid.json tests=2 failures=0 errors=1\n"
            "case run copy ERROR " + copyLine.substr(0, copyLine.find('\n')) + " | " +
                copyLine.substr(0, copyLine.find('\n') + 1) + "\ncase schema valid");
}

TEST(ReportStyles, ExitStatuses) {
  StyledRun s;
  s.box.write({{"valid.json", R"({"feedId": "f", "titles": []})"},
               {"bad.json", "{\"feedId\": }"},
               {"unparsable.schema.json", "{\"type\": "},
               {"out/", ""}});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"valid", {"-feed", "valid.json", "-schema", "schema.json", "-exit-status"}, 0},
      {"not valid", {"-feed", "data/feed.json", "-schema", "schema.json", "-exit-status"}, 1},
      {"not valid, stopped", {"-feed", "data/feed.json", "-schema", "schema.json", "-max-errors=1", "-exit-status"}, 1},
      {"not valid, without -exit-status", {"-feed", "data/feed.json", "-schema", "schema.json"}, 0},
      {"feed unreadable", {"-feed", "out", "-schema", "schema.json", "-exit-status"}, 3},
      {"feed missing", {"-feed", "missing.json", "-exit-status"}, 3},
      {"feed malformed", {"-feed", "bad.json", "-schema", "schema.json", "-exit-status"}, 3},
      {"schema missing", {"-feed", "valid.json", "-schema", "missing.json", "-exit-status"}, 3},
      {"schema malformed", {"-feed", "valid.json", "-schema", "unparsable.schema.json", "-exit-status"}, 3},
      {"copy not written", {"-feed", "valid.json", "-schema", "schema.json", "-output", "out", "-exit-status"}, 3},
      {"failure, without -exit-status", {"-feed", "bad.json", "-schema", "schema.json"}, 0},
      {"usage error", {"-feed", "valid.json", "-max-errors", "-3", "-exit-status"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.box.run(c.args).status, c.status);
  }
}

// A run stopped at -max-errors lists the first violations of the full run
// and says that it stopped, in every style.
TEST(ReportStyles, MaxErrorsListsTheFirstAndSaysSo) {
  Sandbox box;
  std::string feed = "[";
  for (int i = 0; i < 40; ++i) feed += (i == 0 ? "\n " : ",\n ") + std::to_string(i % 3 == 0 ? i : -i);
  box.write({{"feed.json", feed + "\n]\n"}, {"schema.json", R"({"items": {"minimum": 0, "multipleOf": 3}})"}});
  const std::vector<std::string> args = {"-feed", "feed.json", "-schema", "schema.json"};
  auto run = [&](std::vector<std::string> more) {
    std::vector<std::string> all = args;
    all.insert(all.end(), more.begin(), more.end());
    RunResult r = box.run(all);
    EXPECT_EQ(r.err, "");
    return splitLines(r.out);
  };
  const std::vector<std::string> full = run({});
  ASSERT_EQ(full.front(), "The document is not valid. Found 52 errors:");
  const std::vector<std::string> text = run({"-max-errors", "5"});
  ASSERT_EQ(text.size(), 6u);
  EXPECT_EQ(text[0], "The document is not valid. Found more than 5 errors; only the first 5 are listed:");
  EXPECT_TRUE(std::equal(text.begin() + 1, text.end(), full.begin() + 1));
  EXPECT_EQ(run({"-max-errors", "52"}), full);

  const std::vector<std::string> lines = run({"-max-errors", "5", "-report", "lines"});
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "feed.json:3:2: 1: Must be a multiple of 3");
  EXPECT_EQ(lines[5], "feed.json: more than 5 errors; only the first 5 are listed");
  EXPECT_EQ(run({"-max-errors", "5", "-report", "summary"}).back(),
            "Total: more than 5 errors; only the first 5 are grouped, in 2 groups");
}

// A syntax fault in the lines and json styles stands at its offending byte,
// where an editor should put the cursor; a number out of range at its first
// byte. The text report keeps its own numbers, one or two bytes on.
TEST(ReportStyles, SyntaxFaultsAtTheirByte) {
  struct Case {
    const char* name;
    std::string feed;
    std::string message;
    std::string place;  // LINE:COLUMN in lines and json
    std::string text;   // "line L, character C" of the text report
  };
  const Case cases[] = {
      {"second comma", "[1,,2]", "invalid character ',' looking for beginning of value", "1:4",
       "line 1, character 5"},
      {"number out of range", "{\n  \"a\": 1e999\n}", "expected float64 but got number 1e999", "2:8",
       "line 3, character 1"},
      {"line feed in a string", "{\n \"a\": \"x\ny\"}", "invalid character '\\n' in string literal", "2:9",
       "line 3, character 1"},
      {"first byte", "\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value", "1:1",
       "line 1, character 2"},
      {"text cut short", "[1,\n", "unexpected end of JSON input", "2:1", "line 2, character 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write({{"bad.json", c.feed}});
    const std::vector<std::string> args = {"-feed", "bad.json", "-report"};
    RunResult lines = box.run({"-feed", "bad.json", "-report", "lines"});
    EXPECT_EQ(lines.out, "bad.json:" + c.place + ": " + c.message + "\n");
    RunResult json = box.run({"-feed", "bad.json", "-report", "json"});
    const std::string place = c.place.substr(0, c.place.find(':'));
    EXPECT_NE(json.out.find("\"line\": " + place + ", \"column\": " + c.place.substr(place.size() + 1) + "}"),
              std::string::npos)
        << json.out;
    RunResult text = box.run({"-feed", "bad.json"});
    EXPECT_NE(text.out.find("' at " + c.text + ": " + c.message + "\nContext: "), std::string::npos) << text.out;
  }
}

// Control bytes of the feed's member names reach neither the terminal nor a
// line of their own in the lines and summary styles; the text style prints
// them as they are.
TEST(ReportStyles, ControlBytesOfMemberNamesEscaped) {
  Sandbox box;
  box.write({{"m.json", R"({"additionalProperties":{"type":"integer"}})"},
             {"k.json", R"({"a\u0000": "x", "b\u001b[7m": "y", "c\nd": "z", "e\u007f\t": "w"})"}});
  const std::vector<std::string> args = {"-feed", "k.json", "-schema", "m.json", "-report"};
  auto run = [&](const std::string& style) {
    RunResult r = box.run({"-feed", "k.json", "-schema", "m.json", "-report", style});
    EXPECT_EQ(r.err, "");
    return sorted(splitLines(r.out));
  };
  EXPECT_EQ(run("lines"), sorted({
                              "k.json:1:13: a\\x00: Invalid type. Expected: integer, given: string",
                              "k.json:1:32: b\\x1b[7m: Invalid type. Expected: integer, given: string",
                              "k.json:1:45: c\\nd: Invalid type. Expected: integer, given: string",
                              "k.json:1:63: e\\x7f\\t: Invalid type. Expected: integer, given: string",
                          }));
  EXPECT_EQ(run("summary"), sorted({
                                "1 x a\\x00 (invalid_type)",
                                "    first at line 1, column 13: a\\x00: Invalid type. Expected: integer, given: string",
                                "1 x b\\x1b[7m (invalid_type)",
                                "    first at line 1, column 32: b\\x1b[7m: Invalid type. Expected: integer, given: string",
                                "1 x c\\nd (invalid_type)",
                                "    first at line 1, column 45: c\\nd: Invalid type. Expected: integer, given: string",
                                "1 x e\\x7f\\t (invalid_type)",
                                "    first at line 1, column 63: e\\x7f\\t: Invalid type. Expected: integer, given: string",
                                "Total: 4 errors in 4 groups",
                            }));
  const std::string text = box.run({"-feed", "k.json", "-schema", "m.json"}).out;
  for (const std::string& field : {std::string("a\0", 2), std::string("b\x1b[7m"), std::string("c\nd"),
                                  std::string("e\x7f\t")}) {
    EXPECT_NE(text.find(") Field: " + field + ", Error: Invalid type."), std::string::npos) << text;
  }
}

// A report that does not reach its reader whole (a full disk, a file size
// limit, a pipe whose reader has gone) ends the run with one line on
// standard error and status 3, whatever the run found, -exit-status or not.
TEST(ReportStyles, ReportNotWrittenFailsTheRun) {
  if (kNativePathStyle != PathStyle::kPosix) GTEST_SKIP() << "uses /dev/full, /bin/sh and python3";
  StyledRun s;
  s.box.write({{"valid.json", R"({"feedId": "f", "titles": []})"}});
  enum class Fault { kFull, kShort, kClosedPipe };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Fault fault;
    int status;
    std::string err;  // "{options}": the option list comes first
  };
  const std::string full = "Error writing to standard output: no space left on device\n";
  const std::vector<std::string> feed = {"-feed", "data/feed.json", "-schema", "schema.json"};
  auto with = [&feed](std::vector<std::string> more) {
    more.insert(more.begin(), feed.begin(), feed.end());
    return more;
  };
  const Case cases[] = {
      {"text", feed, Fault::kFull, 3, full},
      {"text, -exit-status", with({"-exit-status"}), Fault::kFull, 3, full},
      {"lines, cut short", with({"-report", "lines"}), Fault::kShort, 3,
       "Error writing to standard output: file too large\n"},
      {"summary, -exit-status, reader gone", with({"-report", "summary", "-exit-status"}), Fault::kClosedPipe, 3,
       "Error writing to standard output: broken pipe\n"},
      {"json, -exit-status", with({"-report", "json", "-exit-status"}), Fault::kFull, 3, full},
      {"lines, valid: nothing to write", {"-feed", "valid.json", "-schema", "schema.json", "-report", "lines"},
       Fault::kFull, 0, ""},
      {"failure line", {"-feed", "missing.json"}, Fault::kFull, 3, full},
      {"banner", {"-version"}, Fault::kFull, 3, full},
      {"usage text", {}, Fault::kFull, 3, "{options}" + full},
  };
  // The limit leaves room for the line on standard error.
  constexpr uint64_t kLimit = 100;
  const std::string closedPipe =
      "import os, subprocess, sys\n"
      "r, w = os.pipe()\n"
      "os.close(r)\n"
      "p = subprocess.run(sys.argv[1:], stdout=w)\n"
      "sys.exit(p.returncode if p.returncode >= 0 else 128 - p.returncode)\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {testrun::toolBinary()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r;
    if (c.fault == Fault::kShort) {
      RunOptions options;
      options.fileSizeLimit = kLimit;
      r = s.box.run(c.args, options);
      EXPECT_EQ(r.out.size(), kLimit);
    } else if (c.fault == Fault::kFull) {
      args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" >/dev/full"});
      r = testrun::runBinary("/bin/sh", args, s.box.dir(), s.box.dir() + "/..");
    } else {
      args.insert(args.begin(), {"-c", closedPipe});
      r = testrun::runBinary("/usr/bin/python3", args, s.box.dir(), s.box.dir() + "/..");
    }
    EXPECT_EQ(r.status, c.status);
    if (c.err.starts_with("{options}")) {
      EXPECT_TRUE(r.err.starts_with("  -exit-status\n")) << r.err;
      std::string afterList(1, '\n');
      afterList.append(c.err, std::string_view("{options}").size());
      EXPECT_TRUE(r.err.ends_with(afterList)) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

// The README's usage section is what -h prints after the banner.
TEST(ReportStyles, ReadmeUsageMatchesHelp) {
  std::ifstream in(testrun::sourceDir() + "/README.md");
  std::ostringstream readme;
  readme << in.rdbuf();
  const std::string text = readme.str();
  const size_t section = text.find("\n## Usage\n");
  ASSERT_NE(section, std::string::npos);
  std::string block;
  std::istringstream lines(text.substr(section + 10));
  std::string line;
  std::getline(lines, line);  // the empty line after the heading
  while (std::getline(lines, line) && (line.empty() || line.starts_with("    "))) {
    block += (line.empty() ? "" : line.substr(4)) + "\n";
  }
  while (block.ends_with("\n\n")) block.pop_back();

  Sandbox box;
  RunResult r = box.run({"-h"});
  // Banner (four lines) and the empty line after it, then the rest; the
  // option list comes on standard error between "Flags:" and the examples.
  std::vector<std::string> out = splitLines(r.out);
  ASSERT_GT(out.size(), 5u);
  std::string help;
  for (size_t i = 5; i < out.size(); ++i) {
    help += out[i] + "\n";
    if (out[i] == "Flags:") help += r.err;
  }
  EXPECT_EQ(block, help);
}

}  // namespace
}  // namespace vmfv::e2e
