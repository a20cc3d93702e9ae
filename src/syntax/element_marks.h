// Where the elements of large arrays begin, noted while the syntax check
// reads the text, so that a later reading can hand the two halves of such an
// array to two workers without first reading up to the middle itself.
//
//   ElementMarker marker(text.data());         // inside a scanner handler:
//   marker.opened(p); marker.comma(p); marker.closed(p);
//   ElementMarks marks = marker.take();
//   if (const ArrayMarks* a = marks.find(offsetOfBracket)) ... a->marks ...
//
// Only arrays of at least kMarkSpacing bytes get marks, so the marks of a
// text of any size stay small: the first comma of the array at or after each
// multiple of kMarkSpacing in the text, when no mark of it came after the
// multiple before. Marks fall at fixed places of the text rather than at
// distances from the previous one, so that a reading of the text's tail that
// knows nothing of its head notes the same ones (TailMarker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmfv::syntax {

inline constexpr uint64_t kMarkSpacing = uint64_t{1} << 20;

// Element `index` begins after the ',' at byte `comma` (whitespace may
// come first).
struct ElementMark {
  uint64_t index = 0;
  uint64_t comma = 0;
  friend bool operator==(const ElementMark&, const ElementMark&) = default;
};

struct ArrayMarks {
  uint64_t open = 0;   // the '['
  uint64_t close = 0;  // the ']'
  std::vector<ElementMark> marks;
  friend bool operator==(const ArrayMarks&, const ArrayMarks&) = default;
};

class ElementMarks {
 public:
  // The marks of the array whose '[' is at byte `open`, or nullptr.
  const ArrayMarks* find(uint64_t open) const;
  bool empty() const { return arrays_.empty(); }
  size_t size() const { return arrays_.size(); }
  friend bool operator==(const ElementMarks&, const ElementMarks&) = default;

 private:
  friend class ElementMarker;
  std::vector<ArrayMarks> arrays_;  // by `open`
};

namespace internal {
// The first multiple of kMarkSpacing after `offset`.
inline uint64_t nextMarkPlace(uint64_t offset) { return (offset | (kMarkSpacing - 1)) + 1; }
}  // namespace internal

class TailMarker;

// Notes marks from the scanner's array events (see scan()).
class ElementMarker {
 public:
  explicit ElementMarker(const void* textBegin) : begin_(static_cast<const unsigned char*>(textBegin)) {}

  void opened(const unsigned char* p) {
    open_.push_back(Open{offset(p), 0, internal::nextMarkPlace(offset(p)), kNone});
  }
  void comma(const unsigned char* p) {
    Open& a = open_.back();
    ++a.elements;
    if (offset(p) >= a.nextMark) mark(a, ElementMark{a.elements, offset(p)});
  }
  void closed(const unsigned char* p);

  // Goes on with what a TailMarker noted from where this marker stopped (the
  // start of its tail) to the end of the text: the arrays still open here
  // are the ones the tail closes. Only for a tail that, with the text read
  // so far, makes one well-formed text.
  void append(TailMarker&& tail);

  // The marks noted so far; the marker is empty afterwards.
  ElementMarks take();

 private:
  static constexpr size_t kNone = SIZE_MAX;
  struct Open {
    uint64_t open;
    uint64_t elements;  // commas seen: the index of the element after the last one
    uint64_t nextMark;
    size_t pending;     // its entry in pending_, once it has a mark
  };
  uint64_t offset(const unsigned char* p) const { return static_cast<uint64_t>(p - begin_); }
  void mark(Open& a, ElementMark m);
  void finish(const Open& a, uint64_t close);

  const unsigned char* begin_;
  std::vector<Open> open_;
  std::vector<ArrayMarks> pending_;  // marks of open arrays, innermost last
  ElementMarks done_;
};

// Notes marks while a text's tail is read without its head (see
// syntax/tail_scan.h): the arrays the tail opens itself as ElementMarker
// does, and for the levels opened before it, whose kinds it learns only from
// their closers, what ElementMarker::append() needs to finish their marks.
class TailMarker {
 public:
  TailMarker(const void* textBegin, uint64_t tailBegin);

  void opened(const unsigned char* p) { own_.opened(p); }
  void comma(const unsigned char* p) { own_.comma(p); }
  void closed(const unsigned char* p) { own_.closed(p); }
  void outerComma(const unsigned char* p);
  void outerClosed(const unsigned char* p, bool object);

 private:
  friend class ElementMarker;
  // One level opened before the tail, as far as the tail saw it. Its marks
  // are those of a head that expected the next one at firstPlace_; a head
  // that expected one earlier also marks the level's first comma when that
  // comes before firstPlace_ (`early`). Indices count from the tail's start.
  struct Outer {
    uint64_t commas = 0;
    uint64_t nextMark = 0;
    std::vector<ElementMark> marks;
    ElementMark early;  // index 0: none
    uint64_t close = 0;
  };
  uint64_t offset(const unsigned char* p) const { return static_cast<uint64_t>(p - begin_); }

  const unsigned char* begin_;
  uint64_t firstPlace_;  // the first multiple of kMarkSpacing at or after the tail's start
  ElementMarker own_;
  Outer current_;
  std::vector<Outer> closedArrays_;  // the outer arrays, innermost (first closed) first
};

}  // namespace vmfv::syntax
