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
//     MemberCursor m = r.members(v);
//     while (m.next()) { use(m.name(), m.value()); m.finishValue(r.valueEnd(m.value())); }
//     const char* end = m.end();               // just past the '}'
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vmfv::document {

enum class ValueKind : uint8_t { kNull, kBoolean, kNumber, kString, kArray, kObject, kInvalid };

// The kind of the value whose first byte is `c`.
ValueKind kindAt(char c);

// A string's raw bytes between its quotes, and whether they hold escapes.
struct RawString {
  std::string_view raw;
  bool escaped = false;
};

class TextReader {
 public:
  explicit TextReader(std::string_view text)
      : begin_(text.data()), end_(text.data() + text.size()) {}

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  size_t offsetOf(const char* p) const { return static_cast<size_t>(p - begin_); }

  // The first byte of the first value (after leading whitespace), or nullptr.
  const char* firstValue() const;

  // Just past the value that starts at v: after the closing quote, the last
  // digit, the literal, or the matching '}' / ']'. nullptr when the text
  // there is not a whole value.
  const char* valueEnd(const char* v) const;

  // The string at v (its opening quote). nullptr when unterminated.
  const char* stringEnd(const char* v, RawString& out) const;

  // The number at v, as written.
  std::string_view number(const char* v) const;

  const char* skipWhitespace(const char* p) const;

 private:
  const char* containerEnd(const char* v) const;

  const char* begin_;
  const char* end_;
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

  bool next();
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

  bool next();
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

// The decoded bytes of a raw string: a view of the raw bytes when they hold
// no escapes, otherwise the unescaped text written into `scratch`.
std::string_view decodeString(const RawString& s, std::string& scratch);

}  // namespace vmfv::document
