/*
 * Converts JSON trees to text and respells the literals in them without changing their value.
 * writeTree copies names and literals as they are written, so escaping has to be done before a
 * piece enters a tree. parseNumber and spellNumber go between a literal and its digits and
 * exponent, decodeString and writtenName between escaped and plain text. respell joins these: it
 * decodes numbers, strings and member names, spells them again in styles drawn from the Entropy,
 * and builds a new tree, leaving its argument as it was.
 */
#include "validator/differential/json_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "syntax/scanner.h"
#include "validator/differential/entropy.h"

namespace vmfv::differential {

Tree Tree::scalar(std::string literal) {
  Tree t;
  t.text = std::move(literal);
  return t;
}

Tree Tree::array(uint8_t spacing) {
  Tree t;
  t.kind = Kind::kArray;
  t.spacing = spacing;
  return t;
}

Tree Tree::object(uint8_t spacing) {
  Tree t;
  t.kind = Kind::kObject;
  t.spacing = spacing;
  return t;
}

Tree& Tree::add(Tree element) {
  children.push_back(std::move(element));
  return children.back();
}

Tree& Tree::add(std::string writtenName, Tree value) {
  names.push_back(std::move(writtenName));
  children.push_back(std::move(value));
  return children.back();
}

const Tree* Tree::find(std::string_view writtenName) const {
  if (kind != Kind::kObject) return nullptr;
  for (size_t i = names.size(); i-- > 0;) {
    if (names[i] == writtenName) return &children[i];
  }
  return nullptr;
}

namespace {

// Spacings 0, 1 and 4 add nothing here. Padded spacing ignores the depth: 41 bytes go before each
// child and before the closing bracket.
void newline(std::string& out, uint8_t spacing, size_t depth) {
  if (spacing == kPaddedSpacing) {
    out.push_back('\n');
    out.append(40, ' ');
  } else if (spacing == 2) {
    out.push_back('\n');
    out.append(depth * 2, ' ');
  } else if (spacing == 3) {
    out.append("\r\n");
    out.append(depth, '\t');
  }
}

void separator(std::string& out, char c, uint8_t spacing) {
  if (spacing == 4) out.push_back(' ');
  out.push_back(c);
  // Spacing 2 gets its space only after ':', since a line break follows each ',' and the space
  // would trail.
  if (spacing == 1 || spacing == 4 || (spacing == 2 && c == ':')) out.push_back(' ');
  if (spacing == 3 && c == ':') out.push_back('\t');
}

void write(const Tree& t, std::string& out, size_t depth) {
  if (t.kind == Tree::Kind::kScalar) {
    out.append(t.text);
    return;
  }
  const bool object = t.kind == Tree::Kind::kObject;
  out.push_back(object ? '{' : '[');
  for (size_t i = 0; i < t.children.size(); ++i) {
    if (i > 0) separator(out, ',', t.spacing);
    newline(out, t.spacing, depth + 1);
    if (object) {
      out.push_back('"');
      out.append(t.names[i]);
      out.push_back('"');
      separator(out, ':', t.spacing);
    }
    write(t.children[i], out, depth + 1);
  }
  // An empty container stays closed up as [] or {} whatever its spacing.
  if (!t.children.empty()) newline(out, t.spacing, depth);
  out.push_back(object ? '}' : ']');
}

std::string zeros(size_t n) { return std::string(n, '0'); }

// digits * 10^exponent without an exponent part.
std::string plain(const std::string& digits, int exponent) {
  // Zero shows its negative exponent as fraction length (-2 gives 0.00). A positive one adds no
  // digits, because 000 is no JSON number.
  if (digits == "0") return exponent >= 0 ? "0" : "0." + zeros(static_cast<size_t>(-exponent));
  if (exponent >= 0) return digits + zeros(static_cast<size_t>(exponent));
  // Counts the digits left of the decimal point: 1234 with exponent -2 gives 2 and so 12.34, while
  // 5 with exponent -3 gives -2 and so 0.005.
  const int point = static_cast<int>(digits.size()) + exponent;
  if (point > 0) return digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  return "0." + zeros(static_cast<size_t>(-point)) + digits;
}

void appendCodePointEscape(uint32_t cp, bool upper, std::string& out) {
  char buf[16];
  auto one = [&](uint32_t unit) {
    std::snprintf(buf, sizeof buf, upper ? "\\u%04X" : "\\u%04x", unit);
    out.append(buf);
  };
  if (cp >= 0x10000) {
    cp -= 0x10000;
    one(0xD800 + (cp >> 10));
    one(0xDC00 + (cp & 0x3FF));
  } else {
    one(cp);
  }
}

// The code point at text[i] (valid UTF-8 is assumed; a stray byte stands for itself).
uint32_t decodeUtf8(std::string_view text, size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text is taken as one byte, so the loop below does not
  // read past the end.
  if (i + len > text.size()) len = 1;
  uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return cp;
}

}  // namespace

std::string writeTree(const Tree& tree) {
  std::string out;
  write(tree, out, 0);
  return out;
}

std::string spellNumber(const Number& n, uint8_t style) {
  const std::string& d = n.digits.empty() ? std::string("0") : n.digits;
  const int e = n.exponent;
  const int len = static_cast<int>(d.size());
  std::string s = n.negative ? "-" : "";
  // Plain forms of numbers far from 1 would run long: those take exponents.
  const bool plainFits = std::abs(e) + len < 40;
  switch (style % kNumberStyles) {
    case 0:
      s += plainFits ? plain(d, e) : d + "e" + std::to_string(e);
      break;
    case 1:
      if (plainFits) {
        // Two more digits and an exponent lower by two keep the value: 15 with -1 becomes 1500
        // with -3, written 1.500. With exponent 3 no point appears (15000), so .0 is added after
        // it.
        s += plain(d == "0" ? d : d + "00", d == "0" ? std::min(e, 0) - 2 : e - 2);
        if (s.find('.') == std::string::npos) s += ".0";
      } else {
        s += d + "00e" + std::to_string(e - 2);
      }
      break;
    case 2: s += d + "e" + std::to_string(e); break;
    case 3: s += "0." + d + "e" + std::to_string(e + len); break;
    case 4:
      // One digit goes before the point, so the exponent grows by the digits moved behind it: 15
      // with -1 gives 1.5E+0. A negative exponent brings its own sign from to_string.
      s += d.substr(0, 1);
      if (len > 1) s.append(".").append(d, 1);
      s += e + len - 1 >= 0 ? "E+" : "E";
      s += std::to_string(e + len - 1);
      break;
    default:
      // "00e-1" is no number: zero takes a fraction digit instead.
      s += d == "0" ? "0.0e" + std::to_string(e - 1) : d + "0e" + std::to_string(e - 1);
      break;
  }
  return s;
}

Number parseNumber(std::string_view literal) {
  Number n;
  size_t i = 0;
  if (i < literal.size() && literal[i] == '-') {
    n.negative = true;
    ++i;
  }
  std::string digits;
  int exponent = 0;
  while (i < literal.size() && literal[i] >= '0' && literal[i] <= '9') digits.push_back(literal[i++]);
  if (i < literal.size() && literal[i] == '.') {
    ++i;
    while (i < literal.size() && literal[i] >= '0' && literal[i] <= '9') {
      // Fraction digits join the whole ones and each lowers the exponent: 1.50e2 collects 150 with
      // -2, and the written exponent then brings it to 0.
      digits.push_back(literal[i++]);
      --exponent;
    }
  }
  if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
    ++i;
    exponent += std::atoi(std::string(literal.substr(i)).c_str());
  }
  const size_t first = digits.find_first_not_of('0');
  // Leading zeros go, trailing ones stay. Zero in any spelling ends as digits 0 with exponent 0
  // but keeps its minus sign.
  n.digits = first == std::string::npos ? "0" : digits.substr(first);
  n.exponent = n.digits == "0" ? 0 : exponent;
  return n;
}

std::string writtenName(std::string_view text, uint8_t style) {
  style %= kStringStyles;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const uint32_t cp = decodeUtf8(text, i);
    const bool upper = style == 3;
    if (style == 1) {
      appendCodePointEscape(cp, false, out);
      continue;
    }
    // In this switch, continue goes on to the next code point, while break leaves the character to
    // the test below.
    switch (cp) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '/':
        out.append(style == 2 ? "\\/" : "/");
        continue;
      case '\b':
      case '\f':
      case '\n':
      case '\r':
      case '\t':
        if (style == 3 || cp == '\n') {
          out.push_back('\\');
          out.push_back(cp == '\b' ? 'b' : cp == '\f' ? 'f' : cp == '\n' ? 'n' : cp == '\r' ? 'r' : 't');
          continue;
        }
        break;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0x80 && style >= 2)) {
      appendCodePointEscape(cp, upper, out);
    } else {
      // Copies the source bytes instead of encoding cp again, so a stray byte comes out unchanged.
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string quoteString(std::string_view text, uint8_t style) {
  std::string out(1, '"');
  out.append(writtenName(text, style)).push_back('"');
  return out;
}

std::string decodeString(std::string_view written) {
  // A written name cannot be mistaken for a quoted literal, since a quote that belongs to it has a
  // backslash before it.
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
    written = written.substr(1, written.size() - 2);
  }
  std::string out;
  syntax::appendUnescaped(written, out);
  return out;
}

Tree respell(const Tree& tree, Entropy& choice) {
  if (tree.kind == Tree::Kind::kScalar) {
    const std::string& t = tree.text;
    if (t.empty()) return tree;
    if (t.front() == '"') return Tree::scalar(quoteString(decodeString(t), choice.byte()));
    if (t.front() == '-' || (t.front() >= '0' && t.front() <= '9')) {
      return Tree::scalar(spellNumber(parseNumber(t), choice.byte()));
    }
    return tree;
  }
  // Draws from spacings 0 to 4, which leaves kPaddedSpacing out and keeps respelled texts from
  // swelling.
  Tree out = tree.isObject() ? Tree::object(choice.below(5)) : Tree::array(choice.below(5));
  if (tree.isArray()) {
    for (const Tree& element : tree.children) out.add(respell(element, choice));
    return out;
  }
  std::vector<size_t> order(tree.children.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::vector<std::string> decoded;
  for (const std::string& name : tree.names) decoded.push_back(decodeString(name));
  std::vector<std::string> sorted = decoded;
  std::sort(sorted.begin(), sorted.end());
  // With a repeated name the order decides which value holds: keep it.
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
    // Shuffles indices rather than members, so that each name stays with its value.
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[choice.below(static_cast<uint32_t>(i))]);
  }
  for (size_t i : order) out.add(writtenName(decoded[i], choice.byte()), respell(tree.children[i], choice));
  return out;
}

}  // namespace vmfv::differential
