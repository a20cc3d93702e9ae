// The one JSON grammar of the code base.
//
// The syntax check, the re-indenter and the decoder of the validator all read
// JSON through scan(): one forward pass over the bytes, no recursion, an
// explicit stack of at most kMaxNesting entries, and one fault (offset,
// message) at the first byte the grammar does not allow. Consumers receive the
// tokens through a Handler whose member functions are inlined into the loop:
//
//   struct Counter : IgnoreTokens {
//     size_t strings = 0;
//     void string(std::string_view, bool) { ++strings; }
//   };
//   Counter c;
//   ScanOutcome out = scan(text, c, Mode::kWholeText);
//   if (!out.fault.ok()) print(out.fault.message(), out.fault.offset);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmfv::syntax {

// At most this many objects and arrays may be open at once in any JSON text
// the tool reads; the { or [ that would open one more is a fault.
inline constexpr int kMaxNesting = 10000;

// Where the offending byte stands; each has a fixed phrase (contextPhrase).
enum class Context : uint8_t {
  kBeginValue,         // "looking for beginning of value"
  kBeginKey,           // "looking for beginning of object key string"
  kAfterKey,           // "after object key"
  kAfterMember,        // "after object key:value pair"
  kAfterElement,       // "after array element"
  kAfterTopLevel,      // "after top-level value"
  kInString,           // "in string literal"
  kInEscape,           // "in string escape code"
  kInUnicodeEscape,    // "in \u hexadecimal character escape"
  kInNumber,           // "in numeric literal" (after a leading minus)
  kAfterDecimalPoint,  // "after decimal point in numeric literal"
  kInExponent,         // "in exponent of numeric literal"
  kTrueR, kTrueU, kTrueE,                  // "in literal true (expecting 'r')" ...
  kFalseA, kFalseL, kFalseS, kFalseE,      // "in literal false (expecting 'a')" ...
  kNullU, kNullL,                          // "in literal null (expecting 'u')", "... 'l')"
  kMaxDepth,           // "exceeded max depth"
};

const char* contextPhrase(Context c);

// The offending byte as the message shows it: taken as the code point of the
// same value (Latin-1) and put between apostrophes, e.g. 'x', '\n', '\x1b',
// '\u00a0', 'ï' (UTF-8), '\'' and '"'.
std::string quoteByte(unsigned char byte);

enum class FaultKind : uint8_t {
  kNone,
  kInvalidCharacter,  // "invalid character " + quoteByte(byte) + " " + contextPhrase(context)
  kEndOfInput,        // "unexpected end of JSON input" (Mode::kWholeText)
  kEof,               // "EOF": no value at all (Mode::kFirstValue)
  kUnexpectedEof,     // "unexpected EOF": the text ends inside the value (Mode::kFirstValue)
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  Context context = Context::kBeginValue;
  unsigned char byte = 0;
  // For a byte: its 0-based index plus one (bytes read, the offending one
  // included). At the end of the text: the length of the text.
  int64_t offset = 0;
  // The fault is the end of the text, not a byte of it (an offset equal to
  // the length says neither: the last byte may be the offending one).
  bool atEnd = false;

  bool ok() const { return kind == FaultKind::kNone; }
  std::string message() const;
};

enum class Mode : uint8_t {
  // The whole text is one value with only whitespace after it. At the end of
  // the text the scanner acts as though one space followed: a lone number
  // completes; where a space is not allowed (after '-', '.', 'e', inside a
  // literal, an escape or a \u escape) the fault is an invalid ' ' with that
  // place's phrase; anywhere else "unexpected end of JSON input".
  kWholeText,
  // Reads one value from the start and stops at its end: after an object or
  // array nothing more is read; after a scalar the next byte must be
  // whitespace or the end ("after top-level value" otherwise). An empty or
  // all-whitespace text gives kEof; a text that ends inside the value gives
  // kUnexpectedEof.
  kFirstValue,
};

enum class Literal : uint8_t { kTrue, kFalse, kNull };

struct ScanOutcome {
  Fault fault;
  // Offset just past the top-level value (valid when fault.ok()); what
  // follows it is whitespace in kWholeText mode.
  size_t valueEnd = 0;
};

// Handler: see the example above. key() and string() get the raw bytes
// between the quotes (pointing into `text`) and whether they hold a
// backslash; number() gets the number exactly as written; endObject/endArray
// say whether the container was empty. comma() and colon() mark the
// separators. Events arrive in text order; on a fault no further event comes.
// A handler that wants the places of arrays may also have arrayOpenedAt(p),
// arrayCommaAt(p) and arrayClosedAt(p), called with a pointer to the '[',
// to each ',' between elements and to the ']'. One that follows the reading
// through a long text may have stretchAt(const char* p), called every
// megabyte of a long run of whitespace or of a long string, and at each
// opening bracket.
template <class Handler>
ScanOutcome scan(std::string_view text, Handler& handler, Mode mode);

// A handler that takes every token and does nothing: a handler that wants
// only some tokens derives from it and declares those alone.
struct IgnoreTokens {
  void beginObject() {}
  void endObject(bool /*empty*/) {}
  void beginArray() {}
  void endArray(bool /*empty*/) {}
  void key(std::string_view, bool /*escaped*/) {}
  void string(std::string_view, bool /*escaped*/) {}
  void number(std::string_view) {}
  void literal(Literal, std::string_view) {}
  void comma() {}
  void colon() {}
};

// What the grammar allows next at a place between two tokens.
enum class Expecting : uint8_t {
  kValue,             // a value: at the start, after ':' or after ',' in an array
  kValueOrClose,      // a value or ']': just after '['
  kKey,               // a key: after ',' in an object
  kKeyOrClose,        // a key or '}': just after '{'
  kColon,             // ':' after a key
  kSeparatorOrClose,  // ',' or the closer of the innermost container, after a value in it
  kNothing,           // only whitespace, after the top-level value
};

// Where a reading stands between two tokens: what is due next and the kinds
// of the open containers, outermost first (true for an object).
struct PauseState {
  Expecting expecting = Expecting::kValue;
  std::span<const bool> objects;
};

// Where a reading stood when it paused, kept to take the reading up again
// later: `offset` is the pause (just after a line feed), the rest the
// PauseState there, with the container kinds copied.
struct ResumePoint {
  size_t offset = 0;
  Expecting expecting = Expecting::kValue;
  std::vector<bool> objects;
};

// Reads `text` as scan(text, handler, Mode::kWholeText) does, but when the
// reading reaches `pause` (an offset just after a line feed, where a reading
// without fault so far stands between two tokens), it first calls
// handler.paused(const PauseState&). When that returns true the reading ends
// there, with no fault (valueEnd is then 0: the handler has vouched for the
// rest of the text); false reads on to the end as though nothing happened.
// Where `pause` does not follow a line feed, paused() is never called.
template <class Handler>
ScanOutcome scanWithPause(std::string_view text, size_t pause, Handler& handler);

// scanWithPause for a text that begins with the text of an earlier reading
// that paused at `from` (handler.paused() returned true there): the bytes
// before from.offset are not read again, and the reading goes on from the
// place it stood in there, pausing at `pause` as scanWithPause does when
// `pause` lies beyond from.offset. For a text that grows at its end (a
// stream still arriving), read a stretch at a time. Offsets in the result
// count from the start of `text`.
template <class Handler>
ScanOutcome scanWithPauseFrom(std::string_view text, const ResumePoint& from, size_t pause, Handler& handler);

// Decodes the raw bytes of a string that holds escapes (as passed to key() or
// string() with escaped == true) and appends the result to `out`: \uXXXX
// escapes become UTF-8, a surrogate pair one code point, a lone surrogate
// U+FFFD; all other bytes are copied as they are. The raw text must have
// passed the scanner.
void appendUnescaped(std::string_view raw, std::string& out);

}  // namespace vmfv::syntax

#include "syntax/internal/scanner_impl.h"  // IWYU pragma: export
