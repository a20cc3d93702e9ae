// Internal to the formats module: use regex.h instead.
//
// A matcher for the simple patterns schemas mostly hold (identifiers, codes,
// prefixes: "^(mv|sr|ep|cl)-[0-9]{8}$"), faster than RE2 on short texts
// because it has next to no set-up per search. It takes only patterns whose
// every character-consuming piece matches ASCII characters and nothing else:
//
//   - literal ASCII characters, escaped punctuation, \n \t \r \f \v \a;
//   - \d \w \s with RE2's ASCII meanings (\s is [\t\n\f\r ], without \v);
//   - classes [...] of such characters and ranges, not negated;
//   - groups (...) and (?:...), alternation, and the greedy quantifiers
//     ? * + {n} {n,} {n,m};
//   - ^ as the first character and $ as the last, when the pattern has no
//     alternation outside groups.
//
// Anything else (., negated classes, Unicode classes, flags, lazy
// quantifiers, anchors elsewhere, non-ASCII characters) is refused, and so
// are patterns that would need more than 64 positions once counted
// repetitions are written out, or whose automaton would outgrow a few
// kilobytes: the caller keeps RE2 for those.
//
// Why byte-wise matching agrees with RE2's character-wise matching on any
// text: a byte below 0x80 is a whole character in UTF-8, and every other byte
// (a piece of a multi-byte character, or a stray byte that the caller would
// read as U+FFFD) is matched by no piece of such a pattern. A match is then a
// run of ASCII bytes, which is the same run of characters either way, and
// an empty match is found at the same text ends in both readings.
//
//   std::optional<AsciiPattern> fast = AsciiPattern::compile("^p-[0-9]{7}$");
//   if (fast) fast->search("p-0012345");  // true
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vmfv::formats::internal {

class AsciiPattern {
 public:
  // Positions (one per character-consuming piece once counted repetitions
  // are written out) are the bits of one machine word while the automaton
  // is built.
  static constexpr int kMaxPositions = 64;

  // The matcher, or nothing when the pattern is outside the subset above.
  // The pattern must be one RE2 accepts: the parser leans on RE2 having
  // rejected malformed ones and only makes sure not to misread them.
  static std::optional<AsciiPattern> compile(std::string_view pattern);

  // True when the pattern matches some part of the text, exactly as RE2's
  // unanchored search would answer on the same text with its bytes outside
  // well-formed UTF-8 read as U+FFFD. Time linear in the text.
  bool search(std::string_view text) const;

 private:
  AsciiPattern() = default;

  // The pattern runs as a table-driven automaton over classes of bytes.
  // A state is the offset of its row in next_, so a step is two loads. The
  // first two rows are the states that end the scan early: no match can
  // start any more (a ^-anchored prefix failed), or a match has been seen
  // and, without $, nothing after it can undo that.
  std::array<uint8_t, 256> byteClass_{};  // bytes no piece reads are class 0
  uint16_t classes_ = 1;
  std::vector<uint16_t> next_;            // by row offset of a state plus class
  std::vector<bool> accepting_;           // by row offset: a match ends with the text
  bool matchesEmpty_ = false;
  bool anchoredStart_ = false;
  bool anchoredEnd_ = false;
};

}  // namespace vmfv::formats::internal
