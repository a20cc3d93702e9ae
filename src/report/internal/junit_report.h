// The junit style: a JUnit XML document, the test report format that CI
// servers (Jenkins, GitLab, Azure Pipelines, ...) read. The feed is one test
// suite; each group of the summary (field pattern and kind) is one test
// case, named so that the same fault keeps its name from run to run and a
// dashboard shows which kinds of faults come and go:
//
//   <testsuites name="vmfeedvalidator" tests="1" failures="1" errors="0">
//     <testsuite name="feed.json" tests="1" failures="1" errors="0" skipped="0">
//       <testcase classname="invalid_type" name="titles.*.durationSeconds" file="feed.json" line="24">
//         <failure type="invalid_type" message="3 errors; first at line 24, column 26: ...">3 errors
//   first at line 24, column 26: titles.0.durationSeconds: Invalid type. ...</failure>
//       </testcase>
//     </testsuite>
//   </testsuites>
//
// A valid feed gives one passing case (classname "schema", name "valid");
// a run that could not check the feed one case (classname "run", named
// after the stage) with an <error>, and so does a formatted copy that could
// not be written, beside the feed's cases.
//
// Texts are escaped for XML 1.0: the five markup characters as entities,
// line breaks and tabs inside attributes as character references; the
// control characters that XML 1.0 does not allow at all as \xhh; bytes that
// are not UTF-8 as U+FFFD.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text_position.h"
#include "report/internal/summary.h"
#include "report/result.h"
#include "report/run_report.h"

namespace vmfv::report::internal {

// Appends `text` as XML character data, or as an attribute's value.
void appendXmlText(std::string& out, std::string_view text, bool attribute);

// A run that ended in `failure`.
std::string junitFailureReport(std::string_view feed, const RunFailure& failure);

// A validated run: the cases of `groups` (summary groups, causes only) and
// the note on `explained` and a stop at a ceiling in the suite's output;
// `copyFailure`, when given, is the formatted copy that could not be written.
std::string junitResultReport(std::string_view feed, const ValidationResult& result,
                              std::span<const TextPosition> positions, const std::vector<Group>& groups,
                              const std::vector<bool>& explained, const RunFailure* copyFailure);

}  // namespace vmfv::report::internal
