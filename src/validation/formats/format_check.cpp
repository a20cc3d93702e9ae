#include "validation/formats/format_check.h"

#include <memory>
#include <utility>
#include <string_view>

#include "validation/formats/internal/checks.h"
#include "validation/formats/regex.h"

namespace vmfv::formats {

namespace {

struct NamedFormat {
  std::string_view name;
  Format format;
};

constexpr NamedFormat kFormats[] = {
    {"date", Format::kDate},
    {"time", Format::kTime},
    {"date-time", Format::kDateTime},
    {"email", Format::kEmail},
    {"idn-email", Format::kIdnEmail},
    {"hostname", Format::kHostname},
    {"ipv4", Format::kIpv4},
    {"ipv6", Format::kIpv6},
    {"uri", Format::kUri},
    {"iri", Format::kIri},
    {"uri-reference", Format::kUriReference},
    {"iri-reference", Format::kIriReference},
    {"uri-template", Format::kUriTemplate},
    {"uuid", Format::kUuid},
    {"regex", Format::kRegex},
    {"json-pointer", Format::kJsonPointer},
    {"relative-json-pointer", Format::kRelativeJsonPointer},
};

// The formats that are defined by an expression rather than a grammar. They
// run through the same RE2 dialect as schema patterns, anchored at both ends;
// without (?m), $ matches only at the very end, so a trailing line feed fails.
constexpr std::string_view kUuidExpression =
    "^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$";
constexpr std::string_view kJsonPointerExpression = "^(?:/(?:[^~/]|~0|~1)*)*$";
constexpr std::string_view kRelativeJsonPointerExpression =
    "^(?:0|[1-9][0-9]*)(?:#|(?:/(?:[^~/]|~0|~1)*)*)$";

struct Expressions {
  std::unique_ptr<Regex> uuid;
  std::unique_ptr<Regex> jsonPointer;
  std::unique_ptr<Regex> relativeJsonPointer;
};

std::unique_ptr<Regex> compileFixed(std::string_view pattern) {
  Result<std::unique_ptr<Regex>> regex = Regex::compile(pattern);
  // The patterns are constants that the tests compile; should one ever fail,
  // its format rejects every value rather than crash.
  return regex.ok() ? std::move(regex).value() : nullptr;
}

// Built on first use under the language's thread-safe static
// initialisation; initFormats() makes that first use happen at start-up.
const Expressions& expressions() {
  static const Expressions kExpressions{
      compileFixed(kUuidExpression),
      compileFixed(kJsonPointerExpression),
      compileFixed(kRelativeJsonPointerExpression),
  };
  return kExpressions;
}

bool matches(const std::unique_ptr<Regex>& regex, std::string_view text) {
  return regex != nullptr && regex->search(text);
}

}  // namespace

std::optional<Format> findFormat(std::string_view name) {
  for (const NamedFormat& entry : kFormats) {
    if (entry.name == name) return entry.format;
  }
  return std::nullopt;
}

bool checkString(Format format, std::string_view text) {
  switch (format) {
    case Format::kDate:
      return internal::isDate(text);
    case Format::kTime:
      return internal::isTime(text);
    case Format::kDateTime:
      return internal::isDateTime(text);
    case Format::kEmail:
    case Format::kIdnEmail:
      return internal::isMailbox(text);
    case Format::kHostname:
      return internal::isHostname(text);
    case Format::kIpv4:
      return internal::isIpAddress(text) && text.find('.') != std::string_view::npos;
    case Format::kIpv6:
      return internal::isIpAddress(text) && text.find(':') != std::string_view::npos;
    case Format::kUri:
    case Format::kIri:
      return internal::isAbsoluteUri(text);
    case Format::kUriReference:
    case Format::kIriReference:
      return internal::isUriReference(text);
    case Format::kUriTemplate:
      return internal::isUriTemplate(text);
    case Format::kUuid:
      return matches(expressions().uuid, text);
    case Format::kRegex:
      return text.empty() || Regex::check(text).ok();
    case Format::kJsonPointer:
      return matches(expressions().jsonPointer, text);
    case Format::kRelativeJsonPointer:
      return matches(expressions().relativeJsonPointer, text);
  }
  return true;
}

bool checkFormat(Format format, const json::Value& value) {
  return value.isString() && checkString(format, value.string());
}

void initFormats() { (void)expressions(); }

}  // namespace vmfv::formats
