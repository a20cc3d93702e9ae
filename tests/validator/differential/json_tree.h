// A JSON text held as a tree that keeps how it is written: a number's
// spelling, a string's escapes, the order of an object's members (a name may
// come twice) and the whitespace of each container. One tree is one text, so
// generated cases can be written, rewritten and cut down piece by piece.
//
//   Tree t = Tree::object();
//   t.add("a", Tree::scalar(spellNumber({false, "15", -1}, 3)));   // {"a":0.15e1}
//   std::string text = writeTree(t);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmfv::differential {

struct Tree {
  enum class Kind : uint8_t { kScalar, kArray, kObject };

  Kind kind = Kind::kScalar;
  std::string text;                // kScalar: the literal as written ("1e0", "\"a\\n\"", "null")
  std::vector<std::string> names;  // kObject: each member's name as written between its quotes
  std::vector<Tree> children;      // elements, or member values parallel to names
  uint8_t spacing = 0;             // how the container is laid out (see writeTree)

  static Tree scalar(std::string literal);
  static Tree array(uint8_t spacing = 0);
  static Tree object(uint8_t spacing = 0);

  bool isObject() const { return kind == Kind::kObject; }
  bool isArray() const { return kind == Kind::kArray; }
  Tree& add(Tree element);
  Tree& add(std::string writtenName, Tree value);
  // The value of the last member written exactly `writtenName`, or nullptr.
  const Tree* find(std::string_view writtenName) const;
};

// The text. Containers are laid out by `spacing`: 0 compact, 1 a space after
// ':' and ',', 2 one member per line indented, 3 tabs and CR LF, 4 spaces on
// both sides of every ':' and ','; kPaddedSpacing puts each member or element
// on a line of its own after 40 spaces (large texts from few values).
// Containers nest without recursion limits of their own (the caller keeps
// depth within the 10000-level limit).
inline constexpr uint8_t kPaddedSpacing = 5;
std::string writeTree(const Tree& tree);

// A number: (negative ? -1 : 1) * digits * 10^exponent, digits without
// leading zeros ("0" for zero).
struct Number {
  bool negative = false;
  std::string digits = "0";
  int exponent = 0;
};

// One of several spellings of the same number (style 0..5): plain, with
// trailing fraction zeros, mantissa and exponent, 0.xxxEn, 1.5E+3, and one
// more digit with a smaller exponent.
std::string spellNumber(const Number& n, uint8_t style);
inline constexpr uint8_t kNumberStyles = 6;
// The number written as `literal`.
Number parseNumber(std::string_view literal);

// A string literal (with its quotes) for the decoded UTF-8 `text`, in one of
// several escape styles (0..3): only what must be escaped, every character as
// \u (surrogate pairs beyond the BMP), non-ASCII as \u with '/' as \/, and
// non-ASCII as upper-case \u with short forms (\b \f ...) for controls.
std::string quoteString(std::string_view text, uint8_t style);
inline constexpr uint8_t kStringStyles = 4;
// quoteString without the quotes: a member name as written.
std::string writtenName(std::string_view text, uint8_t style);
// The decoded text of a literal or written name (quotes optional).
std::string decodeString(std::string_view written);

// The same value written another way: numbers and strings respelled, member
// names re-escaped, members of objects without repeated names reordered.
// `choice` picks among the ways; it is consumed a byte at a time.
class Entropy;
Tree respell(const Tree& tree, Entropy& choice);

}  // namespace vmfv::differential
