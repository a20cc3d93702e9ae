// Random JSON texts for tests that compare two readings of the same text:
// well-formed ones with line feeds between many tokens, strings full of
// brackets, quotes and escapes, numbers at and beyond the double range, and
// the same texts damaged by a few random edits (bytes dropped, inserted or
// changed, the text cut short, closers added or of the other kind, raw line
// feeds put anywhere).
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace vmfv::fixtures {

class RandomTexts {
 public:
  explicit RandomTexts(unsigned seed) : rng_(seed) {}

  // A well-formed text, one value with whitespace around it.
  std::string wellFormed() { return space() + value(0) + space(); }

  // A well-formed text, damaged about half of the time.
  std::string any() {
    std::string text = wellFormed();
    if (pick(2) == 0) return text;
    const int edits = 1 + pick(2);
    for (int i = 0; i < edits; ++i) damage(text);
    return text;
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  template <size_t N>
  std::string_view oneOf(const std::string_view (&choices)[N]) {
    return choices[static_cast<size_t>(pick(static_cast<int>(N)))];
  }

  std::string space() {
    static constexpr std::string_view kSpaces[] = {"", "", " ", "\n", "\n", " \n ", "\t", "\r\n", "\n\n"};
    return std::string(oneOf(kSpaces));
  }

  std::string value(int depth) {
    const int kind = depth >= 6 ? 2 + pick(4) : pick(6);
    switch (kind) {
      case 0: return container(depth, '{', '}');
      case 1: return container(depth, '[', ']');
      case 2: return string();
      case 3: return number();
      case 4: {
        static constexpr std::string_view kLiterals[] = {"true", "false", "null"};
        return std::string(oneOf(kLiterals));
      }
      default: return pick(8) == 0 ? nested(depth) : number();
    }
  }

  // Arrays and objects several levels deep in one go.
  std::string nested(int depth) {
    const int levels = 1 + pick(12);
    std::string open;
    std::string close;
    for (int i = 0; i < levels; ++i) {
      const bool array = pick(2) == 0;
      open += array ? "[" : "{\"k\":";
      open += space();
      std::string outer = space();
      outer += array ? ']' : '}';
      close.insert(0, outer);
    }
    return open + value(depth + 1) + close;
  }

  std::string container(int depth, char openChar, char closeChar) {
    std::string out(1, openChar);
    out += space();
    const int count = pick(5);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += space() + "," + space();
      if (openChar == '{') out += string() + space() + ":" + space();
      out += value(depth + 1);
    }
    out += space();
    out += closeChar;
    return out;
  }

  std::string string() {
    static constexpr std::string_view kPieces[] = {
        "a", "key", "{", "}", "[", "]", ",", ":", "\\\"", "\\\\", "\\n", "\\u00e9",
        "\\ud83d\\ude00", "\\/", " ", "\xc3\xa9", "1e999", "\\\"]", "\\\\\"",
    };
    std::string out = "\"";
    const int count = pick(4);
    for (int i = 0; i < count; ++i) out += oneOf(kPieces);
    return out + "\"";
  }

  std::string number() {
    static constexpr std::string_view kNumbers[] = {
        "0", "-1", "12.5e3", "1E+2", "0.5", "-0", "7", "123456789012345678901234567890",
        "1e999", "-1e400", "1.7976931348623157e308", "1.7976931348623159e308", "1.5E+400",
        "-2e308", "1e-999", "18e307",
    };
    if (pick(12) == 0) return std::string(309 + pick(2), '9');  // at the edge of the range
    return std::string(oneOf(kNumbers));
  }

  void damage(std::string& text) {
    static constexpr std::string_view kBytes[] = {"{", "}", "[", "]", ",", ":", "\"", "\\", "\n",
                                                  " ", "x", "1", "-", ".", "e", "t"};
    const size_t at = text.empty() ? 0 : static_cast<size_t>(pick(static_cast<int>(text.size())));
    switch (pick(7)) {
      case 0:
        if (!text.empty()) text.erase(at, 1);
        break;
      case 1: text.insert(at, oneOf(kBytes)); break;
      case 2:
        if (!text.empty()) text[at] = oneOf(kBytes)[0];
        break;
      case 3: text.resize(at); break;
      case 4: text.append(pick(2) == 0 ? "]" : "}\n"); break;
      case 5: {
        // A closer of the other kind: the first one from a random place.
        const size_t closer = text.find_first_of("}]", at);
        if (closer != std::string::npos) text[closer] = text[closer] == '}' ? ']' : '}';
        break;
      }
      default: text.insert(at, 1, '\n'); break;
    }
  }

  std::mt19937 rng_;
};

}  // namespace vmfv::fixtures
