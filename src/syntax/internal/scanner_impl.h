// The body of scan() and scanWithPause(). Include "syntax/scanner.h" instead
// of this file.
//
// The scanner is a template so that the handler's member functions are
// inlined into the loop: the syntax check's handler does nothing for most
// tokens, and the compiler then drops those calls altogether.
//
// Layout of the loop: one label for each place where the grammar can stand
// between tokens (a value is due, just after '{' or '[', a key is due, after
// a key, a value has just ended, after a ',' between members, after the
// top-level value), joined by goto; a paused reading goes on from the label
// of the place it paused at. The container kinds of the open levels live in
// a byte array on the stack, so 10000 levels cost 10000 bytes and no
// recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vmfv::syntax {
namespace internal {

using Byte = unsigned char;

struct ByteTables {
  bool whitespace[256] = {};
  // Bytes that a string holds without a second look: from 0x20 up, except
  // the double quote and the backslash.
  bool plainInString[256] = {};
  bool hexDigit[256] = {};
};

constexpr ByteTables makeByteTables() {
  ByteTables t;
  for (Byte c : {' ', '\t', '\n', '\r'}) t.whitespace[c] = true;
  for (int c = 0x20; c < 256; ++c) t.plainInString[c] = c != '"' && c != '\\';
  for (int c = '0'; c <= '9'; ++c) t.hexDigit[c] = true;
  for (int c = 'a'; c <= 'f'; ++c) t.hexDigit[c] = true;
  for (int c = 'A'; c <= 'F'; ++c) t.hexDigit[c] = true;
  return t;
}

inline constexpr ByteTables kTables = makeByteTables();

inline bool isDigit(Byte c) { return static_cast<unsigned>(c - '0') < 10; }

inline const Byte* skipWhitespace(const Byte* p, const Byte* end) {
  while (p != end && kTables.whitespace[*p]) ++p;
  return p;
}

// A handler that follows the reading through a mapped text (to bring pages
// in ahead of it and give them back behind it) hears of it at tokens; a run
// of whitespace between two tokens may be gigabytes long, so such a handler
// may also have stretchAt(p), called every kStretchStep bytes of one
// run (and of one string: skipStringBodyFor). Most runs are empty or one
// byte long (", ", ": "): they cost no more than without a handler.
inline constexpr size_t kStretchStep = size_t{1} << 20;

template <class Handler>
const Byte* skipLongWhitespaceFor(Handler& handler, const Byte* p, const Byte* end) {
  for (;;) {
    const Byte* stop = static_cast<size_t>(end - p) > kStretchStep ? p + kStretchStep : end;
    p = skipWhitespace(p, stop);
    if (p != stop || p == end) return p;
    handler.stretchAt(reinterpret_cast<const char*>(p));
  }
}

template <class Handler>
inline const Byte* skipWhitespaceFor(Handler& handler, const Byte* p, const Byte* end) {
  if constexpr (requires { handler.stretchAt(reinterpret_cast<const char*>(p)); }) {
    if (p != end && kTables.whitespace[*p]) {
      ++p;
      if (p != end && kTables.whitespace[*p]) return skipLongWhitespaceFor(handler, p + 1, end);
    }
    return p;
  } else {
    return skipWhitespace(p, end);
  }
}

// The first byte at or after p that a string does not simply hold: a double
// quote, a backslash or a control byte; `end` when there is none. Reads 16
// bytes at a time while 16 remain, then byte by byte, so that no load passes
// the end of the text.
inline const Byte* skipStringBody(const Byte* p, const Byte* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // SSE2 compares bytes as signed values; flipping the top bit turns
  // "unsigned byte < 0x20" into "signed byte < 0x20 - 0x80".
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i controlLimit = _mm_set1_epi8(static_cast<char>(0x20 - 0x80));
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(_mm_xor_si128(v, flip), controlLimit));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p != end && kTables.plainInString[*p]) ++p;
  return p;
}

// Fault builders. Kept out of line and cold so that the loop stays small.

[[gnu::cold, gnu::noinline]] inline ScanOutcome faultAt(const Byte* begin, const Byte* p,
                                                        Context context) {
  ScanOutcome out;
  out.fault.kind = FaultKind::kInvalidCharacter;
  out.fault.context = context;
  out.fault.byte = *p;
  out.fault.offset = static_cast<int64_t>(p - begin) + 1;
  return out;
}

// The text ends where a following space would itself be a fault (inside a
// literal, an escape, after '-', '.', 'e' or the exponent's sign).
[[gnu::cold, gnu::noinline]] inline ScanOutcome endWhereSpaceIsInvalid(size_t length, Mode mode,
                                                                       Context context) {
  ScanOutcome out;
  out.fault.offset = static_cast<int64_t>(length);
  out.fault.atEnd = true;
  if (mode == Mode::kWholeText) {
    out.fault.kind = FaultKind::kInvalidCharacter;
    out.fault.context = context;
    out.fault.byte = ' ';
  } else {
    out.fault.kind = FaultKind::kUnexpectedEof;
  }
  return out;
}

// The text ends where a space would be allowed but more is due: before any
// value (valueStarted false), inside a string, or inside an open container.
[[gnu::cold, gnu::noinline]] inline ScanOutcome endUnfinished(size_t length, Mode mode,
                                                              bool valueStarted) {
  ScanOutcome out;
  out.fault.offset = static_cast<int64_t>(length);
  out.fault.atEnd = true;
  if (mode == Mode::kWholeText) {
    out.fault.kind = FaultKind::kEndOfInput;
  } else {
    out.fault.kind = valueStarted ? FaultKind::kUnexpectedEof : FaultKind::kEof;
  }
  return out;
}

// A literal that does not match in full: the fault at the first wrong byte,
// or at the end of the text. `contexts[i]` names the place of letter i + 1.
[[gnu::cold, gnu::noinline]] inline ScanOutcome literalFault(const Byte* begin, const Byte* p,
                                                             const Byte* end, Mode mode,
                                                             std::string_view word,
                                                             const Context* contexts) {
  for (size_t i = 1; i < word.size(); ++i) {
    if (p + i == end)
      return endWhereSpaceIsInvalid(static_cast<size_t>(end - begin), mode, contexts[i - 1]);
    if (p[i] != static_cast<Byte>(word[i])) return faultAt(begin, p + i, contexts[i - 1]);
  }
  return ScanOutcome{};  // not reached: the caller saw a mismatch
}

inline constexpr Context kTrueContexts[] = {Context::kTrueR, Context::kTrueU, Context::kTrueE};
inline constexpr Context kFalseContexts[] = {Context::kFalseA, Context::kFalseL, Context::kFalseS,
                                             Context::kFalseE};
inline constexpr Context kNullContexts[] = {Context::kNullU, Context::kNullL, Context::kNullL};

// Reads the escape after a backslash (p is just past the backslash). Returns
// the position after the escape, or nullptr with `out` set on a fault.
inline const Byte* scanEscape(const Byte* begin, const Byte* p, const Byte* end, Mode mode,
                              ScanOutcome& out) {
  const size_t length = static_cast<size_t>(end - begin);
  if (p == end) {
    out = endWhereSpaceIsInvalid(length, mode, Context::kInEscape);
    return nullptr;
  }
  switch (*p) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': return p + 1;
    case 'u':
      ++p;
      for (int i = 0; i < 4; ++i, ++p) {
        if (p == end) {
          out = endWhereSpaceIsInvalid(length, mode, Context::kInUnicodeEscape);
          return nullptr;
        }
        if (!kTables.hexDigit[*p]) {
          out = faultAt(begin, p, Context::kInUnicodeEscape);
          return nullptr;
        }
      }
      return p;
    default: out = faultAt(begin, p, Context::kInEscape); return nullptr;
  }
}

// skipStringBody for a handler that follows the reading (see
// skipWhitespaceFor): a string may be gigabytes long too.
template <class Handler>
inline const Byte* skipStringBodyFor(Handler& handler, const Byte* p, const Byte* end) {
  if constexpr (requires { handler.stretchAt(reinterpret_cast<const char*>(p)); }) {
    for (;;) {
      const Byte* stop = static_cast<size_t>(end - p) > kStretchStep ? p + kStretchStep : end;
      p = skipStringBody(p, stop);
      if (p != stop || p == end) return p;
      handler.stretchAt(reinterpret_cast<const char*>(p));
    }
  } else {
    return skipStringBody(p, end);
  }
}

// Reads a string body from just past its opening quote. Returns the position
// of the closing quote, or nullptr with `out` set on a fault; `escaped` is
// set when the body holds a backslash.
template <class Handler>
inline const Byte* scanString(Handler& handler, const Byte* begin, const Byte* p, const Byte* end, Mode mode,
                              bool& escaped, ScanOutcome& out) {
  for (;;) {
    p = skipStringBodyFor(handler, p, end);
    if (p == end) [[unlikely]] {
      out = endUnfinished(static_cast<size_t>(end - begin), mode, true);
      return nullptr;
    }
    if (*p == '"') [[likely]] {
      return p;
    }
    if (*p != '\\') {
      out = faultAt(begin, p, Context::kInString);
      return nullptr;
    }
    escaped = true;
    p = scanEscape(begin, p + 1, end, mode, out);
    if (p == nullptr) return nullptr;
  }
}

// Reads a number that starts at p ('-' or a digit). Returns the position of
// the first byte after it (which the caller then judges as the byte after a
// value), or nullptr with `out` set when the number cannot end where it does.
inline const Byte* scanNumber(const Byte* begin, const Byte* p, const Byte* end, Mode mode,
                              ScanOutcome& out) {
  const size_t length = static_cast<size_t>(end - begin);
  if (*p == '-') {
    ++p;
    if (p == end) {
      out = endWhereSpaceIsInvalid(length, mode, Context::kInNumber);
      return nullptr;
    }
    if (!isDigit(*p)) {
      out = faultAt(begin, p, Context::kInNumber);
      return nullptr;
    }
  }
  // A leading zero stands alone: "01" is the number 0 followed by a stray 1.
  if (*p++ != '0') {
    while (p != end && isDigit(*p)) ++p;
  }
  if (p == end) return p;
  if (*p == '.') {
    ++p;
    if (p == end) {
      out = endWhereSpaceIsInvalid(length, mode, Context::kAfterDecimalPoint);
      return nullptr;
    }
    if (!isDigit(*p)) {
      out = faultAt(begin, p, Context::kAfterDecimalPoint);
      return nullptr;
    }
    ++p;
    while (p != end && isDigit(*p)) ++p;
    if (p == end) return p;
  }
  if ((*p | 0x20) == 'e') {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end) {
      out = endWhereSpaceIsInvalid(length, mode, Context::kInExponent);
      return nullptr;
    }
    if (!isDigit(*p)) {
      out = faultAt(begin, p, Context::kInExponent);
      return nullptr;
    }
    ++p;
    while (p != end && isDigit(*p)) ++p;
  }
  return p;
}

inline std::string_view view(const Byte* from, const Byte* to) {
  return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
}

// The reading itself. With kPausable, `end` stands at the pause until the
// handler lets the reading go on; every place where the text may end between
// two tokens then asks whether it is the pause. Without it, `end` never
// changes and the loop is the plain one.
template <bool kPausable, class Handler>
ScanOutcome scanText(std::string_view text, Handler& handler, Mode mode, size_t pause,
                     const ResumePoint* resume = nullptr) {
  const Byte* const begin = reinterpret_cast<const Byte*>(text.data());
  const Byte* const textEnd = begin + text.size();
  const Byte* end = kPausable ? begin + pause : textEnd;
  const size_t length = text.size();
  const Byte* p = begin;
  ScanOutcome fault;  // filled by the helpers that return nullptr
  size_t valueEnd = 0;
  [[maybe_unused]] Expecting pausedIn = Expecting::kValue;

  // kinds[i] is true when level i + 1 is an object, false for an array.
  bool kinds[kMaxNesting];
  int depth = 0;

  if constexpr (kPausable) {
    if (resume != nullptr) {
      // Taken up where an earlier reading of the same beginning paused.
      for (bool object : resume->objects) kinds[depth++] = object;
      p = begin + resume->offset;
      pausedIn = resume->expecting;
      goto resumed;
    }
  }

value:  // A value is due; whitespace may come first.
  p = skipWhitespaceFor(handler, p, end);
  if (p == end) {
    if constexpr (kPausable) {
      if (end != textEnd) {
        pausedIn = Expecting::kValue;
        goto pause;
      }
    }
    return endUnfinished(length, mode, depth > 0);
  }
  switch (*p) {
    case '{':
      if (depth == kMaxNesting) return faultAt(begin, p, Context::kMaxDepth);
      kinds[depth++] = true;
      handler.beginObject();
      // A text of empty containers has no strings or numbers to follow the
      // reading by.
      if constexpr (requires { handler.stretchAt(reinterpret_cast<const char*>(p)); }) {
        handler.stretchAt(reinterpret_cast<const char*>(p));
      }
      ++p;
      goto objectOpened;
    case '[':
      if (depth == kMaxNesting) return faultAt(begin, p, Context::kMaxDepth);
      kinds[depth++] = false;
      handler.beginArray();
      if constexpr (requires { handler.stretchAt(reinterpret_cast<const char*>(p)); }) {
        handler.stretchAt(reinterpret_cast<const char*>(p));
      }
      if constexpr (requires { handler.arrayOpenedAt(p); }) handler.arrayOpenedAt(p);
      ++p;
      goto arrayOpened;
    case '"': {
      bool escaped = false;
      const Byte* close = scanString(handler, begin, p + 1, end, mode, escaped, fault);
      if (close == nullptr) return fault;
      handler.string(view(p + 1, close), escaped);
      p = close + 1;
      goto afterValue;
    }
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const Byte* after = scanNumber(begin, p, end, mode, fault);
      if (after == nullptr) return fault;
      handler.number(view(p, after));
      p = after;
      goto afterValue;
    }
    case 't':
      if (end - p >= 4 && std::memcmp(p, "true", 4) == 0) {
        handler.literal(Literal::kTrue, view(p, p + 4));
        p += 4;
        goto afterValue;
      }
      return literalFault(begin, p, end, mode, "true", kTrueContexts);
    case 'f':
      if (end - p >= 5 && std::memcmp(p, "false", 5) == 0) {
        handler.literal(Literal::kFalse, view(p, p + 5));
        p += 5;
        goto afterValue;
      }
      return literalFault(begin, p, end, mode, "false", kFalseContexts);
    case 'n':
      if (end - p >= 4 && std::memcmp(p, "null", 4) == 0) {
        handler.literal(Literal::kNull, view(p, p + 4));
        p += 4;
        goto afterValue;
      }
      return literalFault(begin, p, end, mode, "null", kNullContexts);
    default: return faultAt(begin, p, Context::kBeginValue);
  }

objectOpened:  // Just after '{': a key or '}' is due.
  p = skipWhitespaceFor(handler, p, end);
  if (p == end) {
    if constexpr (kPausable) {
      if (end != textEnd) {
        pausedIn = Expecting::kKeyOrClose;
        goto pause;
      }
    }
    return endUnfinished(length, mode, true);
  }
  if (*p == '}') {
    --depth;
    handler.endObject(true);
    ++p;
    goto afterValue;
  }
  goto key;

arrayOpened:  // Just after '[': a value or ']' is due.
  p = skipWhitespaceFor(handler, p, end);
  if (p == end) {
    if constexpr (kPausable) {
      if (end != textEnd) {
        pausedIn = Expecting::kValueOrClose;
        goto pause;
      }
    }
    return endUnfinished(length, mode, true);
  }
  if (*p == ']') {
    --depth;
    handler.endArray(true);
    if constexpr (requires { handler.arrayClosedAt(p); }) handler.arrayClosedAt(p);
    ++p;
    goto afterValue;
  }
  goto value;

key:  // An object key is due at p (whitespace already skipped, p != end).
  if (*p != '"') return faultAt(begin, p, Context::kBeginKey);
  {
    bool escaped = false;
    const Byte* close = scanString(handler, begin, p + 1, end, mode, escaped, fault);
    if (close == nullptr) return fault;
    handler.key(view(p + 1, close), escaped);
    p = close + 1;
  }
  // Labels that only a pausable reading jumps to.
[[maybe_unused]] afterKey:  // A key has just ended: its colon is due.
  p = skipWhitespaceFor(handler, p, end);
  if (p == end) {
    if constexpr (kPausable) {
      if (end != textEnd) {
        pausedIn = Expecting::kColon;
        goto pause;
      }
    }
    return endUnfinished(length, mode, true);
  }
  if (*p != ':') return faultAt(begin, p, Context::kAfterKey);
  handler.colon();
  ++p;
  goto value;

afterValue:  // A value has just ended at p.
  if (depth == 0) goto topLevelDone;
  p = skipWhitespaceFor(handler, p, end);
  if (p == end) {
    if constexpr (kPausable) {
      if (end != textEnd) {
        pausedIn = Expecting::kSeparatorOrClose;
        goto pause;
      }
    }
    return endUnfinished(length, mode, true);
  }
  if (kinds[depth - 1]) {
    if (*p == ',') {
      handler.comma();
      ++p;
      goto memberComma;
    }
    if (*p == '}') {
      --depth;
      handler.endObject(false);
      ++p;
      goto afterValue;
    }
    return faultAt(begin, p, Context::kAfterMember);
  }
  if (*p == ',') {
    handler.comma();
    if constexpr (requires { handler.arrayCommaAt(p); }) handler.arrayCommaAt(p);
    ++p;
    goto value;
  }
  if (*p == ']') {
    --depth;
    handler.endArray(false);
    if constexpr (requires { handler.arrayClosedAt(p); }) handler.arrayClosedAt(p);
    ++p;
    goto afterValue;
  }
  return faultAt(begin, p, Context::kAfterElement);

memberComma:  // Just after a ',' between members: a key is due.
  p = skipWhitespaceFor(handler, p, end);
  if (p == end) {
    if constexpr (kPausable) {
      if (end != textEnd) {
        pausedIn = Expecting::kKey;
        goto pause;
      }
    }
    return endUnfinished(length, mode, true);
  }
  goto key;

topLevelDone:
  valueEnd = static_cast<size_t>(p - begin);
  if (mode == Mode::kFirstValue) {
    // Nothing after a closed object or array is read. A scalar's end is only
    // known from the byte that follows it, which must therefore be
    // whitespace; a top-level value ends in '}' or ']' only when it is a
    // container (strings end in '"', numbers in a digit, literals in a letter).
    const bool container = p[-1] == '}' || p[-1] == ']';
    if (!container && p != end && !kTables.whitespace[*p]) {
      return faultAt(begin, p, Context::kAfterTopLevel);
    }
    ScanOutcome done;
    done.valueEnd = valueEnd;
    return done;
  }
[[maybe_unused]] afterTopLevel:  // Only whitespace may follow.
  p = skipWhitespaceFor(handler, p, end);
  if (p != end) return faultAt(begin, p, Context::kAfterTopLevel);
  if constexpr (kPausable) {
    if (end != textEnd) {
      pausedIn = Expecting::kNothing;
      goto pause;
    }
  }
  {
    ScanOutcome done;
    done.valueEnd = valueEnd;
    return done;
  }

[[maybe_unused]] pause:  // The reading has reached the pause between two tokens.
  if constexpr (kPausable) {
    if (handler.paused(PauseState{pausedIn, std::span<const bool>(kinds, static_cast<size_t>(depth))})) {
      return ScanOutcome{};
    }
    end = textEnd;
  }
[[maybe_unused]] resumed:  // Goes on from the place in pausedIn.
  if constexpr (kPausable) {
    switch (pausedIn) {
      case Expecting::kValue: goto value;
      case Expecting::kValueOrClose: goto arrayOpened;
      case Expecting::kKey: goto memberComma;
      case Expecting::kKeyOrClose: goto objectOpened;
      case Expecting::kColon: goto afterKey;
      case Expecting::kSeparatorOrClose: goto afterValue;
      case Expecting::kNothing: goto afterTopLevel;
    }
  }
  return ScanOutcome{};  // not reached
}

}  // namespace internal

template <class Handler>
ScanOutcome scan(std::string_view text, Handler& handler, Mode mode) {
  return internal::scanText<false>(text, handler, mode, text.size());
}

template <class Handler>
ScanOutcome scanWithPause(std::string_view text, size_t pause, Handler& handler) {
  // Only a line feed's end is sure to stand between two tokens of a text
  // that reads without fault up to it; anywhere else there is no pause.
  if (pause == 0 || pause >= text.size() || text[pause - 1] != '\n') pause = text.size();
  return internal::scanText<true>(text, handler, Mode::kWholeText, pause);
}

template <class Handler>
ScanOutcome scanWithPauseFrom(std::string_view text, const ResumePoint& from, size_t pause, Handler& handler) {
  if (pause <= from.offset || pause >= text.size() || text[pause - 1] != '\n') pause = text.size();
  return internal::scanText<true>(text, handler, Mode::kWholeText, pause, &from);
}

}  // namespace vmfv::syntax
