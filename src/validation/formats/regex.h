// Regular expressions of schemas and format checks: RE2 syntax, compiled
// once, run as searches. RE2 is never asked to log: a bad pattern is a
// compile failure, not a line on standard error.
//
// Dialect: \d \w \s match ASCII only, \pL and other Unicode classes work,
// (?i) flags, non-greedy repetition; no back-references, no look-around; a
// negated class matches a line feed; ^ and $ match at the ends of the text
// only unless (?m) is set. Texts are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/status.h"

namespace re2 { class RE2; }
namespace vmfv::formats::internal { class AsciiPattern; }

namespace vmfv::formats {

class Regex {
 public:
  // Failure text: RE2's reason, or "pattern too large" for a pattern over
  // 500000 bytes (refused before RE2 sees it, see regex.cpp).
  static Result<std::unique_ptr<Regex>> compile(std::string_view pattern);
  // Whether compile() would succeed, with the same failure text, for callers
  // that never search: builds nothing to search with.
  static Status check(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // True when the expression matches any part of the text. A byte that is
  // not part of well-formed UTF-8 reads as U+FFFD, so '.' and [^a] match it.
  bool search(std::string_view text) const;
  // The pattern as written in the schema.
  std::string_view source() const { return source_; }

 private:
  Regex() = default;
  std::string source_;
  // Exactly one of the two: simple patterns that read only ASCII characters
  // run on a small automaton of our own, which answers RE2's way without its
  // set-up cost per search; the others run on RE2.
  std::unique_ptr<re2::RE2> re_;
  std::unique_ptr<const internal::AsciiPattern> ascii_;
};

}  // namespace vmfv::formats
