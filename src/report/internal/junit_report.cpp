#include "report/internal/junit_report.h"

#include <algorithm>
#include <cstdint>

#include "support/utf8.h"

namespace vmfv::report::internal {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void appendSuiteCounts(std::string& out, size_t tests, size_t failures, size_t errors) {
  out.append(" tests=\"").append(std::to_string(tests));
  out.append("\" failures=\"").append(std::to_string(failures));
  out.append("\" errors=\"").append(std::to_string(errors)).append("\"");
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name).append("=\"");
  appendXmlText(out, value, true);
  out.push_back('"');
}

// The document's head and its one suite's opening tag.
std::string opening(std::string_view feed, size_t tests, size_t failures, size_t errors) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"vmfeedvalidator\"";
  appendSuiteCounts(out, tests, failures, errors);
  out.append(">\n  <testsuite");
  appendAttribute(out, "name", feed);
  appendSuiteCounts(out, tests, failures, errors);
  out.append(" skipped=\"0\">\n");
  return out;
}

// One case with an <error>: a failure that kept the feed from being checked,
// or the formatted copy that could not be written.
void appendErrorCase(std::string& out, std::string_view feed, const RunFailure& failure) {
  out.append("    <testcase classname=\"run\"");
  appendAttribute(out, "name", stageName(failure.stage));
  appendAttribute(out, "file", failure.document.empty() ? feed : std::string_view(failure.document));
  if (failure.position.known()) out.append(" line=\"").append(std::to_string(failure.position.line)).append("\"");
  out.append(">\n      <error");
  appendAttribute(out, "type", stageName(failure.stage));
  appendAttribute(out, "message", failure.message);
  out.push_back('>');
  appendXmlText(out, failure.text, false);
  out.append("</error>\n    </testcase>\n");
}

constexpr std::string_view kClosing = "  </testsuite>\n</testsuites>\n";

}  // namespace

void appendXmlText(std::string& out, std::string_view text, bool attribute) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) {
      const utf8::Sequence s = utf8::decode(text.substr(i));
      // U+FFFE and U+FFFF are no characters of XML either.
      if (s.length == 0 || s.codePoint == 0xFFFE || s.codePoint == 0xFFFF) {
        out.append(kReplacement);
        i += std::max<size_t>(s.length, 1);
      } else {
        out.append(text.substr(i, s.length));
        i += s.length;
      }
      continue;
    }
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append(attribute ? "&quot;" : "\""); break;
      case '\'': out.append(attribute ? "&apos;" : "'"); break;
      // A parser turns a raw line break or tab in an attribute into a space.
      case '\n': out.append(attribute ? "&#10;" : "\n"); break;
      case '\r': out.append("&#13;"); break;
      case '\t': out.append(attribute ? "&#9;" : "\t"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Not a character of XML 1.0, not even as a reference (0x7F is,
          // but stays away from terminals as in the other styles).
          out.append("\\x");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
}

std::string junitFailureReport(std::string_view feed, const RunFailure& failure) {
  std::string out = opening(feed, 1, 0, 1);
  appendErrorCase(out, feed, failure);
  out.append(kClosing);
  return out;
}

std::string junitResultReport(std::string_view feed, const ValidationResult& result,
                              std::span<const TextPosition> positions, const std::vector<Group>& groups,
                              const std::vector<bool>& explained, const RunFailure* copyFailure) {
  const std::vector<ResultError>& errors = result.errors();
  const size_t copyCases = copyFailure != nullptr ? 1 : 0;
  const size_t cases = std::max<size_t>(groups.size(), 1) + copyCases;
  std::string out = opening(feed, cases, groups.size(), copyCases);
  if (copyFailure != nullptr) appendErrorCase(out, feed, *copyFailure);
  if (groups.empty()) out.append("    <testcase classname=\"schema\" name=\"valid\"/>\n");
  for (const Group& group : groups) {
    const ResultError& first = errors[group.first];
    const TextPosition& at = positions[group.first];
    out.append("    <testcase");
    appendAttribute(out, "classname", kindKey(group.kind));
    appendAttribute(out, "name", group.pattern);
    appendAttribute(out, "file", feed);
    if (at.known()) out.append(" line=\"").append(std::to_string(at.line)).append("\"");
    // The count, the first place and message: on one line in the message,
    // which dashboards show beside the case, and on two in the body.
    std::string count = std::to_string(group.count) + (group.count == 1 ? " error" : " errors");
    std::string firstOne = at.known() ? "first at line " + std::to_string(at.line) + ", column " +
                                            std::to_string(at.column) + ": "
                                      : std::string("first: ");
    firstOne.append(first.field).append(": ").append(first.description());
    out.append(">\n      <failure");
    appendAttribute(out, "type", kindKey(group.kind));
    appendAttribute(out, "message", count + "; " + firstOne);
    out.push_back('>');
    appendXmlText(out, count + "\n" + firstOne, false);
    out.append("</failure>\n    </testcase>\n");
  }
  // What the cases do not show: violations that only restate their causes,
  // and a listing stopped at a ceiling.
  std::string note;
  const size_t explainedCount = static_cast<size_t>(std::count(explained.begin(), explained.end(), true));
  if (explainedCount != 0) {
    note.append(std::to_string(explainedCount)).append(explainedCount == 1 ? " more error, " : " more errors, ");
    note.append(explainedByKeyword(errors, explained)).append(", explained by the errors above\n");
  }
  if (const std::optional<size_t> ceiling = result.stoppedAt()) {
    note.append("more than ").append(std::to_string(*ceiling)).append(" errors; only the first ");
    note.append(std::to_string(errors.size())).append(" are listed\n");
  }
  if (!note.empty()) {
    out.append("    <system-out>");
    appendXmlText(out, note, false);
    out.append("</system-out>\n");
  }
  out.append(kClosing);
  return out;
}

}  // namespace vmfv::report::internal
