// The small automaton must answer exactly as RE2 does, on every text. RE2
// itself is the reference, asked as the Regex wrapper asks it: default
// options without logging, stray bytes read as U+FFFD.
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "formats/cases.h"
#include "support/utf8.h"
#include "validation/formats/internal/ascii_pattern.h"
#include "validation/formats/regex.h"

namespace vmfv::formats {
namespace {

using internal::AsciiPattern;

std::unique_ptr<RE2> compileRe2(std::string_view pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  return std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
}

// RE2's answer as the wrapper asks for it: an unanchored search, stray bytes
// read as U+FFFD.
bool re2Search(const RE2& re, std::string_view text) {
  std::string repaired = utf8::replaceInvalid(text);
  return RE2::PartialMatch(re2::StringPiece(repaired.data(), repaired.size()), re);
}

// Pieces texts are made of: the pattern's own ASCII bytes, a few ASCII
// characters most patterns treat specially or not at all, and bytes beyond
// ASCII: whole characters of two to four bytes, U+FFFD itself, a lone lead
// byte, a lone continuation byte, a truncated sequence, an encoded surrogate.
std::vector<std::string> alphabetFor(std::string_view pattern) {
  std::set<std::string> symbols;
  for (char c : pattern) {
    if (static_cast<unsigned char>(c) < 0x80) symbols.insert(std::string(1, c));
  }
  for (std::string_view s : {"0", "9", "a", "z", "A", "Z", "_", "-", " ", "\n", "\t", "\v", "\r",
                             "\f", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                             "\xef\xbf\xbd", "\xc3", "\x80", "\xff", "\xe2\x82", "\xed\xa0\x80"}) {
    symbols.insert(std::string(s));
  }
  symbols.insert(std::string(1, '\0'));
  return {symbols.begin(), symbols.end()};
}

// Texts for one pattern: every text of up to two symbols, random ones, and
// for each sample that matches, near misses: each symbol dropped, each
// symbol replaced or inserted anywhere, and the sample framed by other text.
std::vector<std::string> textsFor(std::string_view pattern, const std::vector<std::string>& samples,
                                  std::mt19937& rng) {
  const std::vector<std::string> alphabet = alphabetFor(pattern);
  std::vector<std::string> texts{""};
  for (const std::string& a : alphabet) {
    texts.push_back(a);
    for (const std::string& b : alphabet) texts.push_back(a + b);
  }
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
    texts.push_back(text);
  }
  for (const std::string& sample : samples) {
    texts.push_back(sample);
    for (size_t at = 0; at <= sample.size(); ++at) {
      if (at < sample.size()) texts.push_back(sample.substr(0, at) + sample.substr(at + 1));
      for (const std::string& a : alphabet) {
        texts.push_back(sample.substr(0, at) + a + sample.substr(at));
        if (at < sample.size()) texts.push_back(sample.substr(0, at) + a + sample.substr(at + 1));
      }
    }
    for (std::string_view frame : {"x", "\n", "\xc3\xa9", "\xff", "\xe2\x82"}) {
      texts.push_back(std::string(frame) + sample);
      texts.push_back(sample + std::string(frame));
      texts.push_back(std::string(frame) + sample + std::string(frame));
    }
    texts.push_back(sample + sample);
  }
  return texts;
}

// Compares the automaton with RE2 on the texts; stops at the first
// difference so that a fault shows as one line. Returns how many texts
// matched.
int expectSameAsRe2(std::string_view pattern, const AsciiPattern& fast,
                    const std::vector<std::string>& texts) {
  std::unique_ptr<RE2> re = compileRe2(pattern);
  EXPECT_TRUE(re->ok()) << re->error();
  int matches = 0;
  for (const std::string& text : texts) {
    bool expected = re2Search(*re, text);
    if (fast.search(text) != expected) {
      ADD_FAILURE() << "on " << quoted(text) << " RE2 says " << expected;
      break;
    }
    matches += expected ? 1 : 0;
  }
  return matches;
}

struct SubsetCase {
  std::string pattern;
  std::vector<std::string> samples;  // texts RE2 finds a match in
};

std::vector<SubsetCase> subsetCases() {
  return {
      // As feed schemas write them.
      {"^(mv|sr|ep|cl)-[0-9]{8}$", {"mv-00000001", "cl-12345678"}},
      {"^[a-z]{2,3}(-[A-Z]{2})?$", {"en", "deu", "en-GB", "fil-PH"}},
      {"^([A-Z]{2}|WORLD)$", {"FR", "WORLD"}},
      {"^[a-z0-9][a-z0-9-]*$", {"a", "drama-2024-"}},
      {"^https://", {"https://", "https://cdn.example/a\xc3\xa9"}},
      {"^\\+[0-9 ]{6,20}$", {"+123456", "+44 20 7946 0958", "+12345678901234567890"}},
      {"^p-[0-9]{7}$", {"p-0012345"}},
      {"^[1-9][0-9]?:[1-9][0-9]?$", {"16:9", "4:3", "21:10"}},
      {"^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$",
       {"123e4567-e89b-12d3-a456-426614174000"}},
      // Without anchors a match may start and end anywhere.
      {"b+c", {"bc", "abbbcd"}},
      {"^ab", {"ab", "abc"}},
      {"ab$", {"ab", "cab"}},
      {"a|b", {"a", "xbx"}},
      // Empty matches and empty pieces.
      {"", {""}},
      {"^", {""}},
      {"$", {""}},
      {"^$", {""}},
      {"x*", {""}},
      {"a|", {""}},
      {"^(|a)b$", {"b", "ab"}},
      {"^(a|)+$", {"", "aaa"}},
      {"^()$", {""}},
      {"^(a*)*$", {"", "aa"}},
      {"^(a?){3}b$", {"b", "ab", "aaab"}},
      {"^(?:a*b?)+c$", {"c", "abac"}},
      {"^a{0}b$", {"b"}},
      {"^(?:a{0})*$", {""}},
      {"^x{0,0}$", {""}},
      {"^(){5}a$", {"a"}},
      // Counts, nested and at the position limit.
      {"^a{2,}$", {"aa", "aaaaa"}},
      {"^a{1,3}b{2}$", {"abb", "aaabb"}},
      {"^((ab){2}|c){2}$", {"ababc", "cc", "ababab" "ab"}},
      {"^(a(b(c)?)?){2}$", {"aa", "abcab"}},
      {"^a{64}$", {std::string(64, 'a')}},
      {"^[0-9]{32}[a-f]{32}$", {std::string(32, '7') + std::string(32, 'e')}},
      {"^(a|b)*a(a|b){3}$", {"abab", "bbaaaa"}},
      {"^(?:(?:(?:a)))$", {"a"}},
      {"^(ab|a)(bc|c)$", {"abc", "abbc"}},
      // Escapes, classes, and characters that are only literal here.
      {"^\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|\\\\\\^\\$$", {".*+?()[]{}|\\^$"}},
      {"^[.*+?()|{}$^]+$", {"$^.", "|"}},
      {"^[-a]$", {"-", "a"}},
      {"^[a-]$", {"-", "a"}},
      {"^[\\-\\]\\\\]+$", {"-]\\"}},
      {"^[\\--\\/]$", {"-", ".", "/"}},
      {"^[ -~]+$", {"printable ~"}},
      {"^[a-a]$", {"a"}},
      {"\\d\\w\\s", {"1a ", "9_\t"}},
      {"^\\s+$", {" \t\n\f\r"}},  // RE2's \s has no \v
      {"^[\\s\\d]+$", {"1 2"}},
      {"^_?\\w+$", {"abc", "_a_"}},
      {"^\\n\\t\\r\\f\\v\\a$", {"\n\t\r\f\v\a"}},
      {"^\\_\\-\\ \\#$", {"_- #"}},
      {"^a}]$", {"a}]"}},
      {"^a\tb\n$", {"a\tb\n"}},
      {std::string("^a\0b$", 5), {std::string("a\0b", 3)}},
      {"^a+b?c*$", {"a", "abcc"}},
  };
}

TEST(AsciiPatternTest, AnswersAsRe2OnEveryText) {
  std::mt19937 rng(7);
  for (const SubsetCase& c : subsetCases()) {
    SCOPED_TRACE(quoted(c.pattern));
    std::optional<AsciiPattern> fast = AsciiPattern::compile(c.pattern);
    ASSERT_TRUE(fast.has_value()) << "outside the subset";
    std::unique_ptr<RE2> re = compileRe2(c.pattern);
    for (const std::string& sample : c.samples) {
      EXPECT_TRUE(re2Search(*re, sample)) << "the sample " << quoted(sample) << " does not match";
    }
    expectSameAsRe2(c.pattern, *fast, textsFor(c.pattern, c.samples, rng));
  }
}

// Patterns RE2 accepts but the automaton must not take: their meaning
// involves characters beyond ASCII, flags, laziness, anchors inside, or
// readings of RE2's that the parser does not follow; or they are too large.
TEST(AsciiPatternTest, LeavesTheRestToRe2) {
  std::string deep = "^";
  for (int i = 0; i < 33; ++i) deep += "(";
  deep += "a";
  for (int i = 0; i < 33; ++i) deep += ")";
  const std::string patterns[] = {
      ".", "^.$", "[^a]", "\\D", "\\W", "\\S", "\\b", "\\B", "\\pL", "\\p{Greek}", "\\PL",
      "[[:alpha:]]", "\\x41", "\\x{41}", "\\Aa", "a\\z", "\\Qa\\E", "\\C",
      "(?i)a", "(?m)^a$", "(?s)a", "(?P<n>a)",
      "a+?", "a??", "a*?", "a{2}?",
      "a|^b", "^a|b", "a$|b", "a^", "$a", "(^a)", "(a$)", "^*a", "^+",
      "\xc3\xa9", "[\xc3\xa9]",
      "[]a]", "[a-z-0]", "[--/]", "[\\d-z]", "[[]",
      "a{,2}", "a{01}", "a{1,02}", "{", "a{", "a{x}",
      "a{65}", "(a{8}){9}", "(a|b)*a(a|b){12}", deep, std::string(1025, 'a'),
  };
  for (const std::string& pattern : patterns) {
    SCOPED_TRACE(quoted(pattern));
    ASSERT_TRUE(compileRe2(pattern)->ok()) << "RE2 refuses the pattern";
    EXPECT_FALSE(AsciiPattern::compile(pattern).has_value());
    // Through the wrapper, RE2 answers them.
    Result<std::unique_ptr<Regex>> regex = Regex::compile(pattern);
    ASSERT_TRUE(regex.ok()) << regex.message();
    std::unique_ptr<RE2> re = compileRe2(pattern);
    for (std::string_view text : {"", "a", "\xff", "\xc3\xa9", "A", "{", "a{,2}", "ab\n"}) {
      EXPECT_EQ(regex.value()->search(text), re2Search(*re, text)) << "on " << quoted(text);
    }
  }
}

// A random pattern built from the subset's pieces, sometimes with a piece
// from outside it.
class PatternGenerator {
 public:
  explicit PatternGenerator(std::mt19937& rng) : rng_(rng) {}

  std::string pattern() {
    std::string p;
    if (chance(3)) p += '^';
    p += alternation(3);
    if (chance(3)) p += '$';
    return p;
  }

 private:
  bool chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng_) == 1; }
  template <size_t N>
  std::string_view oneOf(const std::string_view (&options)[N]) {
    return options[std::uniform_int_distribution<size_t>(0, N - 1)(rng_)];
  }

  std::string alternation(int depth) {
    std::string p = sequence(depth);
    while (chance(4)) {
      p += '|';
      p += sequence(depth);
    }
    return p;
  }

  std::string sequence(int depth) {
    std::string p;
    for (int n = std::uniform_int_distribution<int>(0, 4)(rng_); n > 0; --n) p += piece(depth);
    return p;
  }

  std::string piece(int depth) {
    static constexpr std::string_view kQuantifiers[] = {
        "?", "*", "+", "{0}", "{1}", "{2}", "{0,1}", "{0,2}", "{1,3}", "{2,}", "{0,}"};
    std::string p = atom(depth);
    if (chance(3)) p += oneOf(kQuantifiers);
    return p;
  }

  std::string atom(int depth) {
    static constexpr std::string_view kAtoms[] = {
        "a", "b", "c", "-", "0", "_", " ", "\\.", "\\-", "\\n", "\\d", "\\w", "\\s", "[a-c]",
        "[ab]", "[-a]", "[b-]", "[\\d_]", "[\\s.]", "[0-9a-f]", "[.]", "\\|",
        // outside the subset
        ".", "[^a]", "\\b",
    };
    if (depth == 0 || !chance(4)) return std::string(oneOf(kAtoms));
    std::string group = chance(2) ? "(" : "(?:";
    group += alternation(depth - 1);
    group += ')';
    return group;
  }

  std::mt19937& rng_;
};

TEST(AsciiPatternTest, AnswersAsRe2OnRandomPatterns) {
  std::mt19937 rng(11);
  PatternGenerator generator(rng);
  const std::vector<std::string> alphabet = {"a", "b", "c", "-", "0", "_", " ", ".", "|", "\n",
                                             "\v", "x", "\xc3\xa9", "\xff", "\x80"};
  int taken = 0;
  int matches = 0;
  int texts = 0;
  const int kPatterns = 600;
  for (int i = 0; i < kPatterns; ++i) {
    std::string pattern = generator.pattern();
    SCOPED_TRACE(quoted(pattern));
    if (!compileRe2(pattern)->ok()) continue;
    std::optional<AsciiPattern> fast = AsciiPattern::compile(pattern);
    if (!fast) continue;
    ++taken;
    std::vector<std::string> generated;
    for (int t = 0; t < 300; ++t) {
      std::string text;
      for (int n = std::uniform_int_distribution<int>(0, 10)(rng); n > 0; --n) {
        text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
      }
      generated.push_back(text);
    }
    matches += expectSameAsRe2(pattern, *fast, generated);
    texts += static_cast<int>(generated.size());
  }
  // The comparison proves little unless most patterns are in the subset and
  // the texts give both answers often.
  EXPECT_GT(taken, kPatterns / 3);
  EXPECT_GT(matches, texts / 5);
  EXPECT_LT(matches, texts * 4 / 5);
}

}  // namespace
}  // namespace vmfv::formats
