/*
 * Checks the scanner from outside: which texts it accepts, which message and offset a fault
 * carries, and which events a handler receives. The tables pair a text with its expected result,
 * and a loop runs the scan over them in one mode or in both. Tests that need only the outcome go
 * through scanQuietly, which drops the events, while tests of the events pass a Recorder and
 * compare its trace. The last two tests call quoteByte and appendUnescaped directly, with no scan
 * around them. The tests share no state, so a case can be added or removed on its own.
 */
#include "syntax/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vmfv::syntax {
namespace {

// Records the events as one line of text, e.g. `{ k:a : n:1 }`.
struct Recorder {
  // Holds copies of the bytes, so it stays valid after the scanned text is gone.
  std::string trace;
  void add(const std::string& s) {
    // The space goes only between events, so a scan that faults before its first event leaves an
    // empty trace.
    if (!trace.empty()) trace += ' ';
    trace += s;
  }
  void beginObject() { add("{"); }
  // The suffix e records the empty flag, which lets a trace show that the scanner told {} apart
  // from an object with members.
  void endObject(bool empty) { add(empty ? "}e" : "}"); }
  void beginArray() { add("["); }
  void endArray(bool empty) { add(empty ? "]e" : "]"); }
  // The escaped flag shows up as a backslash in the prefix, and the raw bytes follow undecoded. A
  // key written as b, backslash, n therefore keeps all three characters in the trace.
  void key(std::string_view raw, bool escaped) {
    add((escaped ? "k\\:" : "k:") + std::string(raw));
  }
  void string(std::string_view raw, bool escaped) {
    add((escaped ? "s\\:" : "s:") + std::string(raw));
  }
  void number(std::string_view n) { add("n:" + std::string(n)); }
  // Records both the enumerator and the word, so a scanner that paired the wrong two would show
  // up, for example as T:null. N stands for whatever is neither kTrue nor kFalse.
  void literal(Literal l, std::string_view w) {
    const char* name = l == Literal::kTrue ? "T" : l == Literal::kFalse ? "F" : "N";
    add(std::string(name) + ":" + std::string(w));
  }
  void comma() { add(","); }
  void colon() { add(":"); }
};

// For tests that look only at the fault and at valueEnd. The handler lives just for this call, and
// the outcome is returned by value.
ScanOutcome scanQuietly(std::string_view text, Mode mode) {
  IgnoreTokens q;
  return scan(text, q, mode);
}

// A count of zero gives an empty string, as does a negative one.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct FaultCase {
  // A std::string rather than a C string, because one case holds a NUL byte and is built with an
  // explicit length.
  std::string text;
  std::string message;
  // Counts the bytes read up to and including the offending one, so it is the byte's index plus
  // one. In "[1, x]" the x has index 4 and the offset is 5. When the text ends too early, the
  // offset is the size of the text.
  int64_t offset;
};

// The same bad byte gets a different message depending on what the scanner was waiting for, so the
// cases are grouped by that state. At the end of the text the imagined space decides the message:
// a space is legal inside a string, so an unclosed "abc gives the general end-of-input message,
// while after tru it is an invalid character. That space is not counted: the offset for tru is 3,
// not 4.
TEST(ScanWholeText, FaultMessageAndOffset) {
  // A leading zero is a complete number, so in "[01]" the 1 is reported as coming after an array
  // element, and in "0x1" the x as coming after the top-level value. Bytes from 0x80 up are
  // reported one at a time, not as UTF-8 sequences: a byte order mark faults on its first byte,
  // 0xEF. The literal with 0xA0 is written in two pieces because a hex escape takes in every hex
  // digit that follows, and the 1 would become part of it.
  const std::vector<FaultCase> cases = {
      // Where a value must begin.
      {"[1, x]", "invalid character 'x' looking for beginning of value", 5},
      {"[1,]", "invalid character ']' looking for beginning of value", 4},
      {"]", "invalid character ']' looking for beginning of value", 1},
      {"{\"a\":}", "invalid character '}' looking for beginning of value", 6},
      {"+1", "invalid character '+' looking for beginning of value", 1},
      {".5", "invalid character '.' looking for beginning of value", 1},
      {"\xEF\xBB\xBF{}", "invalid character '\xC3\xAF' looking for beginning of value", 1},
      {"\f1", "invalid character '\\f' looking for beginning of value", 1},
      {"\xA0"
       "1",
       "invalid character '\\u00a0' looking for beginning of value", 1},
      {"[\x01]", "invalid character '\\x01' looking for beginning of value", 2},
      {"'a'", "invalid character '\\'' looking for beginning of value", 1},
      // Where an object key must begin.
      {"{1}", "invalid character '1' looking for beginning of object key string", 2},
      {"{\nx\n", "invalid character 'x' looking for beginning of object key string", 3},
      {"{,}", "invalid character ',' looking for beginning of object key string", 2},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string", 8},
      // After a key, a member, an element, the top-level value.
      {"{\"a\" 1}", "invalid character '1' after object key", 6},
      {"{\"a\",", "invalid character ',' after object key", 5},
      {"{\"a\":1 x}", "invalid character 'x' after object key:value pair", 8},
      {"{\"a\":1]", "invalid character ']' after object key:value pair", 7},
      {"[01]", "invalid character '1' after array element", 3},
      {"[1}", "invalid character '}' after array element", 3},
      {"[truex]", "invalid character 'x' after array element", 6},
      {std::string("[1\0]", 4), "invalid character '\\x00' after array element", 3},
      {"[1] x", "invalid character 'x' after top-level value", 5},
      {"123 456", "invalid character '4' after top-level value", 5},
      {"{\"a\":1}}", "invalid character '}' after top-level value", 8},
      {"0x1", "invalid character 'x' after top-level value", 2},
      {"-01", "invalid character '1' after top-level value", 3},
      {"1\f", "invalid character '\\f' after top-level value", 2},
      {"\"\"\"", "invalid character '\"' after top-level value", 3},
      // Strings and escapes.
      {"[\"abc\ndef\"]", "invalid character '\\n' in string literal", 6},
      {"\"a\tb\"", "invalid character '\\t' in string literal", 3},
      {"\"\x7f\x1b\"", "invalid character '\\x1b' in string literal", 3},
      {"\"\\x\"", "invalid character 'x' in string escape code", 3},
      {"\"\\'\"", "invalid character '\\'' in string escape code", 3},
      {"\"\\u12g4\"", "invalid character 'g' in \\u hexadecimal character escape", 6},
      {"\"\\u\"", "invalid character '\"' in \\u hexadecimal character escape", 4},
      // Numbers.
      {"-x", "invalid character 'x' in numeric literal", 2},
      {"[-]", "invalid character ']' in numeric literal", 3},
      {"1.x", "invalid character 'x' after decimal point in numeric literal", 3},
      {"1.e5", "invalid character 'e' after decimal point in numeric literal", 3},
      {"1ex", "invalid character 'x' in exponent of numeric literal", 3},
      {"1E+x", "invalid character 'x' in exponent of numeric literal", 4},
      {"1e-+2", "invalid character '+' in exponent of numeric literal", 4},
      // Literals, letter by letter.
      {"tx", "invalid character 'x' in literal true (expecting 'r')", 2},
      {"trx", "invalid character 'x' in literal true (expecting 'u')", 3},
      {"trux", "invalid character 'x' in literal true (expecting 'e')", 4},
      {"fx", "invalid character 'x' in literal false (expecting 'a')", 2},
      {"fax", "invalid character 'x' in literal false (expecting 'l')", 3},
      {"falx", "invalid character 'x' in literal false (expecting 's')", 4},
      {"falsx", "invalid character 'x' in literal false (expecting 'e')", 5},
      {"nx", "invalid character 'x' in literal null (expecting 'u')", 2},
      {"nux", "invalid character 'x' in literal null (expecting 'l')", 3},
      {"nulx", "invalid character 'x' in literal null (expecting 'l')", 4},
      {"True", "invalid character 'T' looking for beginning of value", 1},
      // The end of the text: as though a space followed.
      {"", "unexpected end of JSON input", 0},
      {"  \n", "unexpected end of JSON input", 3},
      {"[1", "unexpected end of JSON input", 2},
      {"[1\n", "unexpected end of JSON input", 3},
      {"[1,", "unexpected end of JSON input", 3},
      {"{", "unexpected end of JSON input", 1},
      {"{\"a\"", "unexpected end of JSON input", 4},
      {"{\"a\":", "unexpected end of JSON input", 5},
      {"{\"a\":1", "unexpected end of JSON input", 6},
      {"{\"a\":1,", "unexpected end of JSON input", 7},
      {"\"abc", "unexpected end of JSON input", 4},
      {"-", "invalid character ' ' in numeric literal", 1},
      {"1.", "invalid character ' ' after decimal point in numeric literal", 2},
      {"1e", "invalid character ' ' in exponent of numeric literal", 2},
      {"1e-", "invalid character ' ' in exponent of numeric literal", 3},
      {"tru", "invalid character ' ' in literal true (expecting 'e')", 3},
      {"t", "invalid character ' ' in literal true (expecting 'r')", 1},
      {"fals", "invalid character ' ' in literal false (expecting 'e')", 4},
      {"n", "invalid character ' ' in literal null (expecting 'u')", 1},
      {"nul", "invalid character ' ' in literal null (expecting 'l')", 3},
      {"[nu", "invalid character ' ' in literal null (expecting 'l')", 3},
      {"\"\\", "invalid character ' ' in string escape code", 2},
      {"\"\\u12", "invalid character ' ' in \\u hexadecimal character escape", 5},
  };
  for (const FaultCase& c : cases) {
    // PrintToString quotes the text and escapes its control bytes, so a failing case with a NUL or
    // a line feed can still be read in the report.
    SCOPED_TRACE(testing::PrintToString(c.text));
    const ScanOutcome out = scanQuietly(c.text, Mode::kWholeText);
    EXPECT_FALSE(out.fault.ok());
    EXPECT_EQ(out.fault.message(), c.message);
    EXPECT_EQ(out.fault.offset, c.offset);
  }
}

// Pins down what the scanner lets through as well as where the value ends: duplicate keys, a lone
// surrogate escape, the byte 0x7F and bytes that are not valid UTF-8 are all accepted.
TEST(ScanWholeText, AcceptsWellFormedTexts) {
  struct Case {
    std::string text;
    // Index just past the last byte of the value, counted from the start of the text. Leading
    // white space is therefore included and trailing white space is not: two spaces, 42 and more
    // white space give 4.
    size_t valueEnd;
  };
  const std::vector<Case> cases = {
      {"42", 2},
      {"  42 \r\n", 4},
      {"-0", 2},
      {"0.5e-7", 6},
      {"1E+2", 4},
      {"\"\"", 2},
      {"\" \x7f\x80\xff\\u00e9\\ud800\\\"\\\\\\/\\b\\f\\n\\r\\t\"", 34},
      {"true", 4},
      {"false\n", 5},
      {"null", 4},
      {"{}", 2},
      {"{ \t\r\n }", 7},
      {"[ ]", 3},
      {"{\"a\":1,\"a\":2}", 13},
      {" [1, [2, 3], [], {}, {\"k\": [true, null]}] ", 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // Only white space follows the value in these texts, so both modes must agree on the outcome.
    for (Mode mode : {Mode::kWholeText, Mode::kFirstValue}) {
      const ScanOutcome out = scanQuietly(c.text, mode);
      EXPECT_TRUE(out.fault.ok()) << out.fault.message();
      EXPECT_EQ(out.valueEnd, c.valueEnd);
    }
  }
}

// In this mode text after the value is left alone, but the byte directly after a number, string or
// literal still counts: "1 x" ends at 1, while "1x" is a fault. A closing bracket or brace ends
// the value by itself, so "{}x" is accepted with the end at 2. A text with nothing but white space
// gives EOF, and one that breaks off inside a value gives unexpected EOF. Compare "tr" here with
// "tru" in whole-text mode, where the imagined space gives an invalid character instead.
TEST(ScanFirstValue, StopsAfterTheFirstValue) {
  struct Case {
    std::string text;
    std::string message;  // empty: accepted
    size_t valueEnd;
  };
  const std::vector<Case> cases = {
      {"", "EOF", 0},
      {" \t\r\n", "EOF", 0},
      {"{}x", "", 2},
      {"[1] [2", "", 3},
      {"{\"a\":1}{", "", 7},
      {"1 x", "", 1},
      {"true\tnull", "", 4},
      {"\"a\"\n}", "", 3},
      {"1x", "invalid character 'x' after top-level value", 0},
      {"01", "invalid character '1' after top-level value", 0},
      {"\"a\"x", "invalid character 'x' after top-level value", 0},
      {"truex", "invalid character 'x' after top-level value", 0},
      {"tx", "invalid character 'x' in literal true (expecting 'r')", 0},
      {"{,}", "invalid character ',' looking for beginning of object key string", 0},
      {"[", "unexpected EOF", 0},
      {" [1", "unexpected EOF", 0},
      {"[1,", "unexpected EOF", 0},
      {"{\"a\":", "unexpected EOF", 0},
      {"{\"a\"", "unexpected EOF", 0},
      {"tr", "unexpected EOF", 0},
      {"nul", "unexpected EOF", 0},
      {"-", "unexpected EOF", 0},
      {"1.", "unexpected EOF", 0},
      {"1e+", "unexpected EOF", 0},
      {"\"ab", "unexpected EOF", 0},
      {"\"a\\", "unexpected EOF", 0},
      {"\"\\u00", "unexpected EOF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const ScanOutcome out = scanQuietly(c.text, Mode::kFirstValue);
    EXPECT_EQ(out.fault.message(), c.message);
    // The end of the value is compared only for accepted texts. The zeros in the rows with a
    // message fill the field and are not checked.
    if (c.message.empty()) {
      EXPECT_EQ(out.valueEnd, c.valueEnd);
    }
    // The table has no offset column, because for both kinds of early end the offset must be the
    // size of the text, trailing white space included.
    if (out.fault.kind == FaultKind::kEof || out.fault.kind == FaultKind::kUnexpectedEof) {
      EXPECT_EQ(out.fault.offset, static_cast<int64_t>(c.text.size()));
    }
  }
}

// Shows when an event is sent as well as in what order. In "[1,2x]" the number 2 is reported
// before the x after it is judged, so it stays in the trace. In the case that breaks off in tru
// the literal never becomes complete, and no event is sent for it.
TEST(Scan, EventsInTextOrder) {
  struct Case {
    std::string text;
    std::string trace;
  };
  const std::vector<Case> cases = {
      {" {\"a\" : [1, -2.5E+3 ,true,false,null], \"b\\n\":{ },\"c\":[\n]} ",
       "{ k:a : [ n:1 , n:-2.5E+3 , T:true , F:false , N:null ] , k\\:b\\n : { }e , k:c : [ ]e }"},
      {"[[],[[]],{\"x\":{\"y\":\"z\\u0041\"}}]",
       "[ [ ]e , [ [ ]e ] , { k:x : { k:y : s\\:z\\u0041 } } ]"},
      {"\"\"", "s:"},
      // Events stop at a fault; what came before it stays.
      {"[1,2x]", "[ n:1 , n:2"},
      {"{\"a\":[tru", "{ k:a : ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Recorder r;
    (void)scan(c.text, r, Mode::kWholeText);
    EXPECT_EQ(r.trace, c.trace);
  }
}

// Exactly kMaxNesting open levels are allowed, and the bracket or brace that would open one more
// is the fault.
TEST(Scan, NestingLimitInBothModes) {
  const std::string deepest = repeat("[", kMaxNesting) + repeat("]", kMaxNesting);
  // One level fewer of objects, because the array in the middle is the last level.
  const std::string deepestObjects =
      repeat("{\"k\":", kMaxNesting - 1) + "[]" + repeat("}", kMaxNesting - 1);
  // Both texts that are too deep are otherwise well-formed, so only the depth can make them fail.
  const std::string tooDeep = repeat("[", kMaxNesting + 1) + repeat("]", kMaxNesting + 1);
  const std::string tooDeepObject = repeat("[", kMaxNesting) + "{}" + repeat("]", kMaxNesting);
  for (Mode mode : {Mode::kWholeText, Mode::kFirstValue}) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_TRUE(scanQuietly(deepest, mode).fault.ok());
    EXPECT_TRUE(scanQuietly(deepestObjects, mode).fault.ok());
    for (const std::string& text : {tooDeep, tooDeepObject}) {
      const ScanOutcome out = scanQuietly(text, mode);
      EXPECT_EQ(out.fault.context, Context::kMaxDepth);
      // The first kMaxNesting bytes each open a level. The offending byte has index kMaxNesting,
      // hence the offset one higher, and the message below must name that byte: a bracket in one
      // text, a brace in the other.
      EXPECT_EQ(out.fault.offset, kMaxNesting + 1);
      EXPECT_EQ(out.fault.message(),
                std::string("invalid character '") + text[kMaxNesting] + "' exceeded max depth");
    }
  }
  // Levels closed along the way free their place: depth, not count, is limited.
  std::string wide = "[";
  // Each of the three elements opens kMaxNesting - 1 levels inside the outer array, so the depth
  // touches the limit three times without passing it. A scanner that never gave levels back would
  // fail in the second element.
  wide += repeat(repeat("[", kMaxNesting - 1) + repeat("]", kMaxNesting - 1) + ",", 3);
  // Turns the comma after the last element into the bracket that closes the outer array.
  wide.back() = ']';
  EXPECT_TRUE(scanQuietly(wide, Mode::kWholeText).fault.ok());
}

// Strings are read 16 bytes at a time where possible; every stop byte must be
// found at every position, before, across and after a 16-byte boundary, and
// bytes from 0x80 up must not be mistaken for control bytes.
TEST(Scan, StringStopBytesAtEveryPosition) {
  auto opening = [](std::string_view body) { return std::string("\"").append(body); };
  // Bodies of up to 49 bytes cover three full blocks of 16 and one byte more, so the code for
  // blocks and the code for leftover bytes both meet each kind of stop.
  for (size_t length = 0; length < 50; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      std::string body(length, '\xE9');
      // Mixes ASCII with high bytes: index 0, 3, 6 and so on hold the letter a, the others 0xE9,
      // which is negative when read as a signed char.
      for (size_t i = 0; i < length; i += 3) body[i] = 'a';
      SCOPED_TRACE("length " + std::to_string(length) + " at " + std::to_string(at));

      // Built by append: GCC 12 warns falsely (-Wrestrict) on "\"" + string.
      const std::string closed = opening(body.substr(0, at)) + "\"";
      Recorder r;
      // The scanned text is a temporary that dies at the end of this statement. The check of the
      // trace below still works because the Recorder has copied the bytes.
      ScanOutcome out = scan(closed + " ", r, Mode::kWholeText);
      EXPECT_TRUE(out.fault.ok());
      EXPECT_EQ(r.trace, "s:" + body.substr(0, at));

      std::string control = opening(body) + "\"";
      // When at equals length, this overwrites the closing quote, so the control byte is then the
      // last byte of the text.
      control[1 + at] = '\x1f';
      out = scanQuietly(control, Mode::kWholeText);
      EXPECT_EQ(out.fault.message(), "invalid character '\\x1f' in string literal");
      // The opening quote shifts the byte to index at + 1, and the offset counts it too: for at =
      // 15 the index is 16 and the offset 17.
      EXPECT_EQ(out.fault.offset, static_cast<int64_t>(at) + 2);

      std::string escape = opening(body) + "\"";
      // The escape goes in front of the body byte at this position, or in front of the closing
      // quote when at equals length. The scanner must note it and go on to the real end of the
      // string.
      escape.insert(1 + at, "\\n");
      Recorder e;
      out = scan(escape, e, Mode::kWholeText);
      EXPECT_TRUE(out.fault.ok());
      // The expected value is everything between the two quotes, with the escape still in its raw
      // form.
      EXPECT_EQ(e.trace, "s\\:" + escape.substr(1, escape.size() - 2));

      const std::string open = opening(body.substr(0, at));
      out = scanQuietly(open, Mode::kWholeText);
      EXPECT_EQ(out.fault.kind, FaultKind::kEndOfInput);
      EXPECT_EQ(out.fault.offset, static_cast<int64_t>(open.size()));
    }
  }
}

// Bytes from 0x80 up are treated as the code points U+0080 to U+00FF. Those up to 0xA0, and 0xAD,
// are expected as an escape, the others in the table as UTF-8: 0xEF becomes the two bytes C3 AF. A
// single quote is escaped and a double quote is not, since the result stands in single quotes.
TEST(QuoteByte, EveryClassOfByte) {
  const std::vector<std::pair<unsigned char, std::string>> cases = {
      {'x', "'x'"},         {' ', "' '"},         {'~', "'~'"},         {'\'', "'\\''"},
      {'"', "'\"'"},        {'\\', "'\\\\'"},     {0x07, "'\\a'"},      {0x08, "'\\b'"},
      {0x09, "'\\t'"},      {0x0A, "'\\n'"},      {0x0B, "'\\v'"},      {0x0C, "'\\f'"},
      {0x0D, "'\\r'"},      {0x00, "'\\x00'"},    {0x06, "'\\x06'"},    {0x0E, "'\\x0e'"},
      {0x1B, "'\\x1b'"},    {0x1F, "'\\x1f'"},    {0x7F, "'\\x7f'"},    {0x80, "'\\u0080'"},
      {0x9F, "'\\u009f'"},  {0xA0, "'\\u00a0'"},  {0xAD, "'\\u00ad'"},  {0xA1, "'\xC2\xA1'"},
      {0xAC, "'\xC2\xAC'"}, {0xAE, "'\xC2\xAE'"}, {0xBF, "'\xC2\xBF'"}, {0xC0, "'\xC3\x80'"},
      {0xEF, "'\xC3\xAF'"}, {0xFF, "'\xC3\xBF'"},
  };
  for (const auto& [byte, quoted] : cases) {
    // Cast to int so that a failure names the byte by its number instead of printing it as a
    // character.
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(quoteByte(byte), quoted);
  }
}

// The input is the inside of a string, without its quotes. A surrogate pair joins into one code
// point: D83D gives 0x3D and DE00 gives 0x200, so 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four
// bytes in UTF-8. A half without its partner becomes U+FFFD, and the escape after it is still
// decoded in its own right.
TEST(AppendUnescaped, DecodesEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\\\"\\\\\\/\\b\\f\\n\\r\\t", "\"\\/\b\f\n\r\t"},
      {"a\\u0041b", "aAb"},
      {"\\u00e9\\u00E9", "\xC3\xA9\xC3\xA9"},
      {"\\u20ac", "\xE2\x82\xAC"},
      {"\\u0000", std::string(1, '\0')},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {"\\ud83d", "\xEF\xBF\xBD"},             // lone high
      {"\\ude00x", "\xEF\xBF\xBDx"},           // lone low
      {"\\ud83d\\u0041",
       "\xEF\xBF\xBD"
       "A"},                                                      // high, then no low
      {"\\ud83d\\ud83d\\ude00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // high, then a pair
      {"\xff\xc3\xa9\\n", "\xff\xc3\xa9\n"},                      // other bytes kept as they are
  };
  for (const auto& [raw, decoded] : cases) {
    SCOPED_TRACE(raw);
    // Starts with a byte already in place, so a function that overwrote the output instead of
    // appending to it would fail.
    std::string out = "<";
    appendUnescaped(raw, out);
    EXPECT_EQ(out, "<" + decoded);
  }
}

}  // namespace
}  // namespace vmfv::syntax
