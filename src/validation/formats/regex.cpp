#include "validation/formats/regex.h"

#include <re2/re2.h>

#include <optional>
#include <string>
#include <utility>

#include "support/utf8.h"
#include "validation/formats/internal/ascii_pattern.h"

namespace vmfv::formats {

namespace {

// RE2's defaults already give the dialect we promise: Perl classes that stay
// ASCII, Unicode classes, ^ and $ at the text ends unless (?m), and negated
// classes that match '\n' because never_nl is off. Only logging must go: a
// schema author's bad pattern is a compile failure we report ourselves, and
// RE2 would otherwise write it to standard error.
RE2::Options quietOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_posix_syntax(false);
  options.set_never_nl(false);
  options.set_dot_nl(false);
  return options;
}

// RE2 walks a parsed expression with a budget of a million node visits and,
// when a walk runs out, writes a line to standard error for every node left
// over, whatever log_errors says. A parsed expression has at most about one
// node per pattern byte, so patterns are kept well under that budget. Few
// patterns this long fit RE2's program memory limit anyway.
constexpr size_t kMaxPatternBytes = 500'000;

const RE2::Options& options() {
  static const RE2::Options kOptions = quietOptions();
  return kOptions;
}

}  // namespace

Status Regex::check(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) return Status::failure("pattern too large");
  RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options());
  return re.ok() ? Status() : Status::failure(re.error());
}

Result<std::unique_ptr<Regex>> Regex::compile(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) return Status::failure("pattern too large");
  std::unique_ptr<Regex> regex(new Regex());
  regex->source_.assign(pattern.data(), pattern.size());
  regex->re_ = std::make_unique<RE2>(re2::StringPiece(regex->source_.data(), regex->source_.size()),
                                     options());
  if (!regex->re_->ok()) return Status::failure(regex->re_->error());
  // RE2 has judged the pattern; when the small automaton can take it, the
  // RE2 program is no longer needed.
  if (std::optional<internal::AsciiPattern> ascii = internal::AsciiPattern::compile(pattern)) {
    regex->ascii_ = std::make_unique<const internal::AsciiPattern>(std::move(*ascii));
    regex->re_.reset();
  }
  return regex;
}

Regex::~Regex() = default;

bool Regex::search(std::string_view text) const {
  // Such patterns match no byte of a character outside ASCII, so the text
  // needs no repair for them.
  if (ascii_ != nullptr) return ascii_->search(text);
  auto run = [this](std::string_view t) {
    return re_->Match(re2::StringPiece(t.data(), t.size()), 0, t.size(), RE2::UNANCHORED, nullptr,
                      0);
  };
  // Documents are not required to be valid UTF-8, and RE2 lets a stray byte
  // match nothing at all, not even '.' or [^a]. A byte that is not part of a
  // character is read as U+FFFD instead, so that "any character" covers it.
  // Only such texts pay for the copy.
  if (utf8::findInvalid(text) == text.size()) return run(text);
  return run(utf8::replaceInvalid(text));
}

}  // namespace vmfv::formats
