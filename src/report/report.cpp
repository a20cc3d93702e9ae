#include "report/report.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace vmfv::report {
namespace {

constexpr std::string_view kFailurePrefix = "Schema validation error: ";

void appendNumber(std::string& out, size_t n) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, n).ptr;
  out.append(buffer, end);
}

}  // namespace

std::string formatReport(const Outcome& outcome) {
  using namespace std::string_view_literals;
  std::string out;
  if (outcome.failed) {
    out.reserve(kFailurePrefix.size() + outcome.failure.size() + 1);
    out += kFailurePrefix;
    out += outcome.failure;
    out += '\n';
    return out;
  }
  const std::vector<ResultError>& errors = outcome.result.errors();
  if (errors.empty()) return "The document is valid\n";

  // One allocation for the usual report: the fixed words, the field and the
  // template per line (a value longer than its placeholder may grow it once).
  size_t estimate = 64;
  for (const ResultError& error : errors) estimate += 32 + error.field.size() + kindTemplate(error.kind).size();
  out.reserve(estimate);
  out += "The document is not valid. Found "sv;
  if (const std::optional<size_t> ceiling = outcome.result.stoppedAt()) {
    out += "more than "sv;
    appendNumber(out, *ceiling);
    out += " errors; only the first "sv;
    appendNumber(out, errors.size());
    out += " are listed:\n"sv;
  } else {
    appendNumber(out, errors.size());
    out += " errors:\n"sv;  // the wording is fixed: plural for one error too
  }
  for (size_t i = 0; i < errors.size(); ++i) {
    appendNumber(out, i + 1);
    out += ") Field: "sv;
    out += errors[i].field;
    out += ", Error: "sv;
    out += errors[i].description();
    out += '\n';
  }
  return out;
}

}  // namespace vmfv::report
