// The validator's JSON value: a compact, read-only tree in one arena.
//
// Numbers stay the decimal text in which they were written (see decimal.h for
// exact arithmetic on them). Strings that need no unescaping are views into
// the source bytes, which the Document keeps. Objects keep their members in
// document order of first appearance; when a name occurs twice the later
// value replaces the earlier one. Nothing here recurses, so trees 10000
// levels deep are built and freed without touching the call stack.
//
//   Result<std::unique_ptr<Document>> doc = decode(std::move(bytes));
//   if (!doc.ok()) return doc.error();         // "EOF", "unexpected EOF", "invalid character ..."
//   const Value& root = doc.value()->root();
//   if (const Value* v = root.find("title")) use(v->string());
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/status.h"

namespace vmfv::json {

enum class Kind : uint8_t { kNull, kBoolean, kNumber, kString, kArray, kObject };

// Decoded objects with more members than this carry a name order (see
// Value::memberOrder); a linear search is as fast up to here.
inline constexpr uint32_t kIndexedObjectSize = 32;

struct Member;

// 16 bytes, trivially copyable; the pointed-to data belongs to a Document.
class Value {
 public:
  Value() = default;  // null

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::kNull; }
  bool isBoolean() const { return kind_ == Kind::kBoolean; }
  bool isNumber() const { return kind_ == Kind::kNumber; }
  bool isString() const { return kind_ == Kind::kString; }
  bool isArray() const { return kind_ == Kind::kArray; }
  bool isObject() const { return kind_ == Kind::kObject; }

  bool boolean() const { return flag_; }                         // kBoolean
  std::string_view string() const { return {static_cast<const char*>(ptr_), size_}; }  // kString, decoded
  std::string_view number() const { return {static_cast<const char*>(ptr_), size_}; }  // kNumber, as written
  std::span<const Value> elements() const { return {static_cast<const Value*>(ptr_), size_}; }  // kArray
  std::span<const Member> members() const;  // kObject
  uint32_t size() const { return size_; }   // elements, members, or bytes of a string/number

  // kObject: the member's value, or nullptr. Objects from decode() with more
  // than kIndexedObjectSize members are searched by binary search over their
  // name order (memberOrder()), smaller ones member by member, so callers may
  // look up many names without building a map of their own.
  const Value* find(std::string_view name) const;

  // kObject: the positions in members() sorted by the bytes of the names,
  // when the object carries them (decoded objects of more than
  // kIndexedObjectSize members); empty otherwise.
  std::span<const uint32_t> memberOrder() const;

  static Value makeBoolean(bool b) { Value v; v.kind_ = Kind::kBoolean; v.flag_ = b; return v; }
  // The bytes must outlive the value (arena or source text).
  static Value makeString(std::string_view s) { return make(Kind::kString, s.data(), s.size()); }
  static Value makeNumber(std::string_view s) { return make(Kind::kNumber, s.data(), s.size()); }
  static Value makeArray(const Value* elements, size_t n) { return make(Kind::kArray, elements, n); }
  static Value makeObject(const Member* members, size_t n) { return make(Kind::kObject, members, n); }
  // As makeObject, for members that are immediately preceded in memory by
  // their name order: uint32_t[n], the positions sorted by name bytes.
  static Value makeIndexedObject(const Member* members, size_t n) {
    Value v = make(Kind::kObject, members, n);
    v.flag_ = true;
    return v;
  }

 private:
  static Value make(Kind k, const void* p, size_t n) {
    Value v; v.kind_ = k; v.ptr_ = p; v.size_ = static_cast<uint32_t>(n); return v;
  }
  Kind kind_ = Kind::kNull;
  bool flag_ = false;  // kBoolean: the value; kObject: a name order precedes the members
  uint32_t size_ = 0;
  const void* ptr_ = nullptr;
};

struct Member {
  std::string_view name;  // decoded
  Value value;
};

inline std::span<const Member> Value::members() const {
  return {static_cast<const Member*>(ptr_), size_};
}

inline std::span<const uint32_t> Value::memberOrder() const {
  if (kind_ != Kind::kObject || !flag_) return {};
  return {reinterpret_cast<const uint32_t*>(ptr_) - size_, size_};
}

// Owns the source bytes and the arena that a decoded tree lives in. Not
// copyable or movable: hold it by unique_ptr so views stay valid.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const Value& root() const { return root_; }

  // Keeps a text for the life of the document and returns a view of it.
  std::string_view keep(std::string_view text);

  // Implementation details for the decoder.
  struct Arena;
  Arena& arena() { return *arena_; }
  void setRoot(Value v) { root_ = v; }
  void setSource(Bytes bytes);
  std::string_view source() const { return source_.view(); }

 private:
  Bytes source_;
  std::unique_ptr<Arena> arena_;
  Value root_;
};

// Reads one JSON value from the start of the bytes (the scanner's kFirstValue
// mode: one value, nothing after an object or array is read). Failure texts:
// "EOF" (no value), "unexpected EOF" (cut short), or the grammar fault
// message "invalid character ... <context phrase>"; each placed (Failure::
// place) at the faulty byte, or at the end of a text that ends too early,
// with an empty document.
Result<std::unique_ptr<Document>> decode(Bytes bytes);
inline Result<std::unique_ptr<Document>> decode(std::string bytes) { return decode(Bytes(std::move(bytes))); }

}  // namespace vmfv::json
