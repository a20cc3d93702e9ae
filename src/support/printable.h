// Whether a Unicode code point prints as a visible character, for the quoted
// texts of messages (quote.h) and the quoted byte of a syntax fault.
//
//   isPrintable(U'é')     // true
//   isPrintable(0x00A0)   // false: a no-break space looks like a space
#pragma once

namespace vmfv {

// True for letters, marks, numbers, punctuation and symbols (the Unicode
// general categories L, M, N, P and S) and for U+0020. False for other
// spaces and separators, controls, format characters, private use,
// surrogates, noncharacters, code points not assigned in the Unicode version
// of the table, and values beyond U+10FFFF.
bool isPrintable(char32_t codePoint);

}  // namespace vmfv
