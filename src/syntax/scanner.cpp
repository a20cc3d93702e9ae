#include "syntax/scanner.h"

#include <cstring>

#include "support/printable.h"
#include "support/utf8.h"

namespace vmfv::syntax {

const char* contextPhrase(Context c) {
  switch (c) {
    case Context::kBeginValue: return "looking for beginning of value";
    case Context::kBeginKey: return "looking for beginning of object key string";
    case Context::kAfterKey: return "after object key";
    case Context::kAfterMember: return "after object key:value pair";
    case Context::kAfterElement: return "after array element";
    case Context::kAfterTopLevel: return "after top-level value";
    case Context::kInString: return "in string literal";
    case Context::kInEscape: return "in string escape code";
    case Context::kInUnicodeEscape: return "in \\u hexadecimal character escape";
    case Context::kInNumber: return "in numeric literal";
    case Context::kAfterDecimalPoint: return "after decimal point in numeric literal";
    case Context::kInExponent: return "in exponent of numeric literal";
    case Context::kTrueR: return "in literal true (expecting 'r')";
    case Context::kTrueU: return "in literal true (expecting 'u')";
    case Context::kTrueE: return "in literal true (expecting 'e')";
    case Context::kFalseA: return "in literal false (expecting 'a')";
    case Context::kFalseL: return "in literal false (expecting 'l')";
    case Context::kFalseS: return "in literal false (expecting 's')";
    case Context::kFalseE: return "in literal false (expecting 'e')";
    case Context::kNullU: return "in literal null (expecting 'u')";
    case Context::kNullL: return "in literal null (expecting 'l')";
    case Context::kMaxDepth: return "exceeded max depth";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new Context lacks its phrase.
  return "";
}

namespace {

constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at raw[i] (the backslash), or
// -1 when raw holds no complete one there.
int32_t unicodeEscapeAt(std::string_view raw, size_t i) {
  // The length test must come first: it keeps the reads up to raw[i + 5] in bounds, also when i
  // equals raw.size() in the lookup for a low surrogate.
  if (i + 6 > raw.size() || raw[i] != '\\' || raw[i + 1] != 'u') return -1;
  int32_t unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int v = hexValue(raw[k]);
    if (v < 0) return -1;
    unit = unit * 16 + v;
  }
  return unit;
}

}  // namespace

std::string quoteByte(unsigned char byte) {
  std::string out = "'";
  switch (byte) {
    case '\'': out += "\\'"; break;
    case '\\': out += "\\\\"; break;
    case 0x07: out += "\\a"; break;
    case 0x08: out += "\\b"; break;
    case 0x09: out += "\\t"; break;
    case 0x0A: out += "\\n"; break;
    case 0x0B: out += "\\v"; break;
    case 0x0C: out += "\\f"; break;
    case 0x0D: out += "\\r"; break;
    default:
      // Two digits, high half first: 0x1B is written as \x1b.
      if (byte < 0x20 || byte == 0x7F) {
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
      } else if (isPrintable(byte)) {
        utf8::append(out, byte);
      } else {
        // C1 controls, the no-break space and the soft hyphen.
        out += "\\u00";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
      }
  }
  out.push_back('\'');
  return out;
}

std::string Fault::message() const {
  switch (kind) {
    case FaultKind::kNone: return "";
    case FaultKind::kInvalidCharacter:
      return "invalid character " + quoteByte(byte) + " " + contextPhrase(context);
    case FaultKind::kEndOfInput: return "unexpected end of JSON input";
    case FaultKind::kEof: return "EOF";
    case FaultKind::kUnexpectedEof: return "unexpected EOF";
  }
  return "";
}

void appendUnescaped(std::string_view raw, std::string& out) {
  out.reserve(out.size() + raw.size());
  size_t i = 0;
  while (i < raw.size()) {
    const void* hit = std::memchr(raw.data() + i, '\\', raw.size() - i);
    size_t slash = hit == nullptr ? raw.size()
                                  : static_cast<size_t>(static_cast<const char*>(hit) - raw.data());
    out.append(raw.data() + i, slash - i);
    // Also the normal way out when no backslash is left: slash is then raw.size() and the append
    // below adds nothing.
    if (slash + 1 >= raw.size()) {
      // A trailing lone backslash cannot come from the scanner; keep it.
      out.append(raw.data() + slash, raw.size() - slash);
      return;
    }
    // Steps over both characters before decoding, so the second backslash of an escaped one is not
    // taken as the start of another escape.
    i = slash + 2;
    switch (raw[slash + 1]) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        int32_t unit = unicodeEscapeAt(raw, slash);
        if (unit < 0) {
          // Keeps the backslash and the 'u'; whatever follows is then copied as ordinary text.
          out.append(raw.data() + slash, 2);
          break;
        }
        // Has to precede the lookup of a low surrogate, which reads at i.
        i = slash + 6;
        uint32_t cp = static_cast<uint32_t>(unit);
        if (unit >= 0xD800 && unit < 0xDC00) {
          // A high surrogate makes a pair only with a low one right after it;
          // otherwise it stands alone and the next escape is read on its own.
          int32_t low = unicodeEscapeAt(raw, i);
          if (low >= 0xDC00 && low < 0xE000) {
            cp = 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                 (static_cast<uint32_t>(low) - 0xDC00);
            i += 6;
          } else {
            cp = 0xFFFD;
          }
        } else if (unit >= 0xDC00 && unit < 0xE000) {
          // A low surrogate that gets here had no high one right before it, since a pair consumes
          // both escapes.
          cp = 0xFFFD;
        }
        utf8::append(out, cp);
        break;
      }
      default: out.append(raw.data() + slash, 2);
    }
  }
}

}  // namespace vmfv::syntax
