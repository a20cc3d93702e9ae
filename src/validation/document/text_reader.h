// Reading a JSON document where it lies: values are found, measured and
// stepped over in the text itself, without building a tree, so that the
// validator's memory does not grow with the document.
//
// The syntax check has already accepted the text, so reading is lean; yet a
// file can change between the check and the walk, so every step stays inside
// the text and answers nullptr where the bytes are not what a well-formed
// document would hold there. Callers treat nullptr as "the text is not the
// one that was checked" and stop.
//
//   TextReader r(text);
//   const char* v = r.firstValue();            // the root value's first byte
//   if (kindAt(*v) == ValueKind::kObject) {
//     MemberCursor m(r, v);
//     while (m.next()) { use(m.name(), m.value()); m.finishValue(r.valueEnd(m.value())); }
//     const char* end = m.end();               // just past the '}'
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/page_window.h"
#include "syntax/scanner.h"

namespace vmfv::document {

enum class ValueKind : uint8_t { kNull, kBoolean, kNumber, kString, kArray, kObject, kInvalid };

namespace internal {
struct ReaderTables {
  bool whitespace[256] = {};
  ValueKind kind[256] = {};
};
constexpr ReaderTables makeReaderTables() {
  ReaderTables t;
  for (unsigned char c : {' ', '\t', '\n', '\r'}) t.whitespace[c] = true;
  for (int c = 0; c < 256; ++c) t.kind[c] = ValueKind::kInvalid;
  for (int c = '0'; c <= '9'; ++c) t.kind[c] = ValueKind::kNumber;
  t.kind['-'] = ValueKind::kNumber;
  t.kind['"'] = ValueKind::kString;
  t.kind['{'] = ValueKind::kObject;
  t.kind['['] = ValueKind::kArray;
  t.kind['t'] = ValueKind::kBoolean;
  t.kind['f'] = ValueKind::kBoolean;
  t.kind['n'] = ValueKind::kNull;
  return t;
}
inline constexpr ReaderTables kReaderTables = makeReaderTables();
}  // namespace internal

// The kind of the value whose first byte is `c`.
inline ValueKind kindAt(char c) { return internal::kReaderTables.kind[static_cast<unsigned char>(c)]; }

// A string's raw bytes between its quotes, and whether they hold escapes.
struct RawString {
  std::string_view raw;
  bool escaped = false;
};

class TextReader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), end_(text.data() + text.size()) {}

  // A reader of the same text whose long steps (a huge string, a run of
  // whitespace, a container stepped over whole) tell `window` where they
  // are every megabyte, so that stepping over a gigabyte costs a window of
  // memory, not a gigabyte. The window must outlive the reader.
  TextReader followedBy(PageWindow* window) const {
    TextReader r = *this;
    r.window_ = window;
    return r;
  }

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  size_t offsetOf(const char* p) const { return static_cast<size_t>(p - begin_); }

  // The first byte of the first value (after leading whitespace), or nullptr.
  const char* firstValue() const;

  // Just past the value that starts at v: after the closing quote, the last
  // digit, the literal, or the matching '}' / ']'. nullptr when the text
  // there is not a whole value.
  const char* valueEnd(const char* v) const;

  // The string at v (its opening quote): just past its closing quote, and
  // its raw bytes. nullptr when unterminated.
  const char* stringEnd(const char* v, RawString& out) const {
    const auto* const begin = reinterpret_cast<const unsigned char*>(v + 1);
    const unsigned char* p = bodyEnd(begin);
    if (p != reinterpret_cast<const unsigned char*>(end_) && *p == '"') [[likely]] {
      out.raw = std::string_view(v + 1, static_cast<size_t>(p - begin));
      out.escaped = false;
      return reinterpret_cast<const char*>(p + 1);
    }
    return escapedStringEnd(begin, p, out);
  }

  // The number at v, as written; empty when the bytes there are not one.
  // The grammar in full: a text that changed after the check must not pass
  // a malformed number on to the exact arithmetic.
  std::string_view number(const char* v) const {
    const char* p = v;
    auto digits = [&] {
      const char* from = p;
      while (p != end_ && static_cast<unsigned>(*p - '0') < 10) ++p;
      return p != from;
    };
    if (p != end_ && *p == '-') ++p;
    if (p == end_) return {};
    if (*p == '0') {
      ++p;
    } else if (!digits()) {
      return {};
    }
    if (p != end_ && *p == '.') {
      ++p;
      if (!digits()) return {};
    }
    if (p != end_ && (*p | 0x20) == 'e') {
      ++p;
      if (p != end_ && (*p == '+' || *p == '-')) ++p;
      if (!digits()) return {};
    }
    return std::string_view(v, static_cast<size_t>(p - v));
  }

  const char* skipWhitespace(const char* p) const {
    // Most runs are empty or one space (", ", ": "); longer ones are read
    // out of line, in strides.
    if (p != end_ && isWhitespace(*p)) {
      ++p;
      if (p != end_ && isWhitespace(*p)) return skipLongWhitespace(p + 1);
    }
    return p;
  }

 private:
  // Long stretches are read in the syntax check's steps.
  static constexpr size_t kStride = syntax::internal::kStretchStep;

  template <class Char>
  Char* strideEnd(Char* p) const {
    const auto end = reinterpret_cast<Char*>(end_);
    return end - p > static_cast<ptrdiff_t>(kStride) ? p + kStride : end;
  }
  // The first quote, backslash or control byte at or after p, or the end.
  const unsigned char* bodyEnd(const unsigned char* p) const {
    const unsigned char* const stop = strideEnd(p);
    const unsigned char* q = syntax::internal::skipStringBody(p, stop);
    return q != stop || stop == reinterpret_cast<const unsigned char*>(end_) ? q : longBodyEnd(q);
  }
  const unsigned char* longBodyEnd(const unsigned char* p) const;
  // stringEnd from the first byte that is not plain in a string, p, on.
  const char* escapedStringEnd(const unsigned char* begin, const unsigned char* p, RawString& out) const;
  static bool isWhitespace(char c) { return internal::kReaderTables.whitespace[static_cast<unsigned char>(c)]; }
  const char* skipLongWhitespace(const char* p) const;
  const char* containerEnd(const char* v) const;
  void follow(const void* p) const {
    if (window_ != nullptr) window_->at(static_cast<const char*>(p));
  }

  const char* begin_;
  const char* end_;
  PageWindow* window_ = nullptr;
};

// Steps through the members of the object at `open` ('{'):
//
//   MemberCursor m(reader, open);
//   while (m.next()) {          // false at '}' or on a malformed text (see ok())
//     ... m.name() ... m.value() ...
//     m.finishValue(endOfValue);  // required before the next next()
//   }
class MemberCursor {
 public:
  MemberCursor(const TextReader& reader, const char* open) : r_(reader), p_(open + 1) {}

  inline bool next();
  const char* keyAt() const { return key_; }        // the name's opening quote
  const RawString& name() const { return name_; }
  const char* value() const { return value_; }
  void finishValue(const char* valueEnd) { p_ = valueEnd; }

  // False when the text was malformed where the cursor stopped.
  bool ok() const { return ok_; }
  // Just past the '}' once next() returned false with ok().
  const char* end() const { return end_; }

 private:
  const TextReader& r_;
  const char* p_;
  const char* key_ = nullptr;
  RawString name_;
  const char* value_ = nullptr;
  const char* end_ = nullptr;
  bool first_ = true;
  bool ok_ = true;
};

// Steps through the elements of the array at `open` ('['), as MemberCursor.
class ElementCursor {
 public:
  ElementCursor(const TextReader& reader, const char* open) : r_(reader), p_(open + 1) {}

  inline bool next();
  const char* value() const { return value_; }
  void finishValue(const char* valueEnd) { p_ = valueEnd; }
  bool ok() const { return ok_; }
  const char* end() const { return end_; }

 private:
  const TextReader& r_;
  const char* p_;
  const char* value_ = nullptr;
  const char* end_ = nullptr;
  bool first_ = true;
  bool ok_ = true;
};

inline bool MemberCursor::next() {
  if (!ok_ || end_ != nullptr) return false;
  if (p_ == nullptr) return ok_ = false;  // the last value's end was never found
  const char* p = r_.skipWhitespace(p_);
  if (p == r_.end()) return ok_ = false;
  if (*p == ',' && !first_) {
    p = r_.skipWhitespace(p + 1);
    if (p == r_.end()) return ok_ = false;
  } else if (*p == '}') {
    end_ = p + 1;
    return false;
  } else if (!first_) {
    return ok_ = false;
  }
  first_ = false;
  if (*p != '"') return ok_ = false;
  key_ = p;
  p = r_.stringEnd(p, name_);
  if (p == nullptr) return ok_ = false;
  if (p != r_.end() && *p != ':') p = r_.skipWhitespace(p);
  if (p == r_.end() || *p != ':') return ok_ = false;
  p = r_.skipWhitespace(p + 1);
  if (p == r_.end()) return ok_ = false;
  value_ = p;
  p_ = nullptr;  // until finishValue()
  return true;
}

inline bool ElementCursor::next() {
  if (!ok_ || end_ != nullptr) return false;
  if (p_ == nullptr) return ok_ = false;
  const char* p = r_.skipWhitespace(p_);
  if (p == r_.end()) return ok_ = false;
  if (first_) {
    first_ = false;
    if (*p == ']') {
      end_ = p + 1;
      return false;
    }
  } else if (*p == ',') {
    p = r_.skipWhitespace(p + 1);
    if (p == r_.end()) return ok_ = false;
  } else if (*p == ']') {
    end_ = p + 1;
    return false;
  } else {
    return ok_ = false;
  }
  value_ = p;
  p_ = nullptr;
  return true;
}

// The decoded bytes of a raw string: a view of the raw bytes when they hold
// no escapes, otherwise the unescaped text written into `scratch`.
std::string_view decodeString(const RawString& s, std::string& scratch);

}  // namespace vmfv::document
