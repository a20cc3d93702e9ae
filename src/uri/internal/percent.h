// Percent-encoding helpers shared by the reference parser and the file URL
// functions. Internal: use reference.h or file_url.h instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vmfv::uri::internal {

inline bool isHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

inline constexpr char kUpperHex[] = "0123456789ABCDEF";

inline void appendPercentByte(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kUpperHex[c >> 4]);
  out.push_back(kUpperHex[c & 0xF]);
}

// Whether text[i] == '%' starts a complete escape.
inline bool isValidEscapeAt(std::string_view text, size_t i) {
  return i + 2 < text.size() && isHexDigit(static_cast<unsigned char>(text[i + 1])) &&
         isHexDigit(static_cast<unsigned char>(text[i + 2]));
}

// The faulty escape as shown to the user: the '%' and at most two bytes after it.
inline std::string_view faultyEscapeAt(std::string_view text, size_t i) {
  return text.substr(i, 3);
}

// The position of the first '%' that does not start a complete escape, or npos.
inline size_t findBadEscape(std::string_view text) {
  for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
    if (!isValidEscapeAt(text, i)) return i;
  }
  return std::string_view::npos;
}

// Decodes %XX escapes; the text must hold no bad escape. With plusIsSpace
// ('+' -> ' ') this is the decoding of query components.
inline std::string percentDecode(std::string_view text, bool plusIsSpace = false) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && isValidEscapeAt(text, i)) {
      out.push_back(static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                      hexValue(static_cast<unsigned char>(text[i + 2]))));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace vmfv::uri::internal
