// The github style: one workflow command per violation, which a GitHub
// Actions runner turns into an annotation on the file and line.
//
//   ::error file=feed.json,line=24,col=26,title=titles.0.durationSeconds::Invalid type. ...
//   ::error::Schema validation error: open /s.json: no such file or directory
//
// A command's properties are separated by ',' and end at "::", and the
// runner reads one command per line, so texts are escaped as the runner
// unescapes them: in the message '%', CR and LF as %25, %0D and %0A; in a
// property also ':' and ',' as %3A and %2C. The other control bytes are
// written as in the lines style (\t, \x1b), so that none reaches the log
// as a control sequence.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "support/text_position.h"
#include "report/result.h"

namespace vmfv::report::internal {

// Appends `text` as a command's message.
void appendCommandData(std::string& out, std::string_view text);
// Appends `text` as the value of a command's property.
void appendCommandProperty(std::string& out, std::string_view text);

// "::error file=PATH,line=L,col=C::MESSAGE\n" for a failure of a document
// at a known place; "::error::MESSAGE\n" without one (`file` empty or the
// place unknown).
std::string errorCommand(std::string_view file, const TextPosition& at, std::string_view message);

// One command per violation of `result`, each at its place in the feed
// `path` when known (else without line and column), titled with its field;
// then, for a result stopped at a ceiling, a warning that says so.
std::string workflowCommands(std::string_view path, const ValidationResult& result,
                             std::span<const TextPosition> positions);

}  // namespace vmfv::report::internal
