// Runs the case files in cases/: each case is a schema with one or more
// documents and the exact report expected for each.
//
// Format (markers at the start of a line):
//   === title                 starts a case
//   --- schema                the schema text follows
//   --- document              a document text follows
//   --- report                its expected report follows, line by line
//   --- report max-errors N   the same, for a run that lists at most N violations
//                             (a document may have several reports, each its own limit)
// A case holds one schema and any number of document/report pairs. Lines
// before the first case, lines beginning with "#" right after a marker, and
// blank lines at the end of a report are not part of any text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testrun/paths.h"
#include "validator/memory_sources.h"
#include "validator/oracle/oracle.h"

namespace vmfv::validator {
namespace {

struct Check {
  std::string document;
  std::string report;
  int line = 0;
  size_t maxErrors = kMaxViolations;
};

struct Case {
  std::string title;
  std::string schema;
  std::vector<Check> checks;
};

std::vector<Case> readCases(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<Case> cases;
  std::string line;
  std::string* target = nullptr;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back(Case{line.substr(4), "", {}});
      target = nullptr;
    } else if (cases.empty()) {
      continue;
    } else if (line == "--- schema") {
      target = &cases.back().schema;
    } else if (line == "--- document") {
      cases.back().checks.push_back(Check{"", "", number});
      target = &cases.back().checks.back().document;
    } else if (line == "--- report" || line.rfind("--- report max-errors ", 0) == 0) {
      EXPECT_FALSE(cases.back().checks.empty()) << path << ":" << number << ": report before document";
      if (cases.back().checks.empty()) return cases;
      Check check = cases.back().checks.back();
      if (!check.report.empty()) {
        // Another report of the same document, under another limit.
        check.report.clear();
        check.line = number;
        cases.back().checks.push_back(check);
      }
      if (line != "--- report") {
        cases.back().checks.back().maxErrors = std::stoull(line.substr(std::string("--- report max-errors ").size()));
      }
      target = &cases.back().checks.back().report;
    } else if (target != nullptr && !(line.rfind("#", 0) == 0 && target->empty())) {
      target->append(line).push_back('\n');
    }
  }
  // Blank lines that separate cases are not part of a report.
  for (Case& c : cases) {
    for (Check& check : c.checks) {
      while (check.report.size() >= 2 && check.report.ends_with("\n\n")) check.report.pop_back();
    }
  }
  return cases;
}

class CaseFile : public ::testing::TestWithParam<const char*> {};

TEST_P(CaseFile, ReportsMatch) {
  const std::string path = vmfv::testrun::sourceDir() + "/tests/validator/cases/" + GetParam();
  std::vector<Case> cases = readCases(path);
  ASSERT_FALSE(cases.empty()) << path;
  for (const Case& c : cases) {
    ASSERT_FALSE(c.checks.empty()) << c.title;
    for (const Check& check : c.checks) {
      SCOPED_TRACE(std::string(GetParam()) + ":" + std::to_string(check.line) + ": " + c.title);
      EXPECT_EQ(testing::reportFor(c.schema, check.document, Ceilings{check.maxErrors, kMaxReportBytes}),
                check.report);
      // The tree walker kept as the reference gives the same whole reports:
      // a fault the two share would show here against the written text.
      if (check.maxErrors == kMaxViolations) {
        testing::MemoryFileSystem fs;
        fs.put("/mem/schema.json", c.schema);
        fs.put("/mem/document.json", check.document);
        testing::OfflineHttpClient http;
        EXPECT_EQ(oracle::report(testing::kSchemaSource, testing::kDocumentSource, fs, http), check.report)
            << "the tree walker";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseFile,
                         ::testing::Values("procedure.txt", "combinators.txt", "numbers.txt",
                                           "strings.txt", "arrays.txt", "objects.txt", "limits.txt", "edges.txt"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace vmfv::validator
