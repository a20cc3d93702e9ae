// A row of a format table: a text and whether the format accepts it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "validation/formats/format_check.h"

namespace vmfv::formats {

struct FormatCase {
  std::string text;
  bool passes;
};

// Shows control and non-ASCII bytes as \xNN so a failing row can be read.
inline std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The text in double quotes, for SCOPED_TRACE.
inline std::string quoted(std::string_view text) {
  std::string out = "\"";
  out += printable(text);
  out += '"';
  return out;
}

inline void expectFormatCases(Format format, std::span<const FormatCase> cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(quoted(c.text));
    EXPECT_EQ(checkString(format, c.text), c.passes);
  }
}

}  // namespace vmfv::formats
