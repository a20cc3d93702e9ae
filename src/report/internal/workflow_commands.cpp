/*
 * Writes each violation, or a single failure, as one command line for a GitHub Actions runner.
 * Paths, fields and messages pass through appendEscaped, as property values before the "::" that
 * ends the properties or as data after it. The other pieces are fixed words and numbers, which
 * need no escaping.
 */
#include "report/internal/workflow_commands.h"

#include "report/internal/one_line.h"

namespace vmfv::report::internal {
namespace {

// CR and LF are replaced here before appendOnOneLine sees the rest, since it would turn a line
// feed into a backslash and an n. The single pass keeps the '%' of a written %0A from being
// escaped again.
void appendEscaped(std::string& out, std::string_view text, bool property) {
  size_t plain = 0;  // start of the run of bytes not yet written
  auto flush = [&](size_t end) {
    appendOnOneLine(out, text.substr(plain, end - plain));
    // Skips the byte that the escape replaces: "a%b" is written as the run "a", then %25, then the
    // run "b". After an escape at the very end, plain equals the size and the last run is empty.
    plain = end + 1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string_view escape;
    if (c == '%') {
      escape = "%25";
    } else if (c == '\r') {
      escape = "%0D";
    } else if (c == '\n') {
      escape = "%0A";
    } else if (property && c == ':') {
      escape = "%3A";
    } else if (property && c == ',') {
      escape = "%2C";
    } else {
      continue;
    }
    flush(i);
    out.append(escape);
  }
  flush(text.size());
}

void appendPlace(std::string& out, const TextPosition& at) {
  out.append(",line=").append(std::to_string(at.line));
  out.append(",col=").append(std::to_string(at.column));
}

}  // namespace

void appendCommandData(std::string& out, std::string_view text) { appendEscaped(out, text, false); }

void appendCommandProperty(std::string& out, std::string_view text) { appendEscaped(out, text, true); }

std::string errorCommand(std::string_view file, const TextPosition& at, std::string_view message) {
  std::string out = "::error";
  // A file without a known place is left out too, not written without its line.
  if (!file.empty() && at.known()) {
    out.append(" file=");
    appendCommandProperty(out, file);
    appendPlace(out, at);
  }
  out.append("::");
  appendCommandData(out, message);
  out.push_back('\n');
  return out;
}

std::string workflowCommands(std::string_view path, const ValidationResult& result,
                             std::span<const TextPosition> positions) {
  const std::vector<ResultError>& errors = result.errors();
  std::string out;
  for (size_t i = 0; i < errors.size(); ++i) {
    out.append("::error file=");
    appendCommandProperty(out, path);
    if (positions[i].known()) appendPlace(out, positions[i]);
    out.append(",title=");
    appendCommandProperty(out, errors[i].field);
    out.append("::");
    appendCommandData(out, errors[i].description());
    out.push_back('\n');
  }
  if (const std::optional<size_t> ceiling = result.stoppedAt()) {
    out.append("::warning file=");
    appendCommandProperty(out, path);
    out.append("::more than ").append(std::to_string(*ceiling)).append(" errors; only the first ");
    out.append(std::to_string(errors.size())).append(" are listed\n");
  }
  return out;
}

}  // namespace vmfv::report::internal
