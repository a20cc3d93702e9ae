// Where the elements of large arrays begin, noted while the syntax check
// reads the text, so that a later reading can hand the two halves of such an
// array to two workers without first reading up to the middle itself.
//
//   ElementMarker marker(text.data());         // inside a scanner handler:
//   marker.opened(p); marker.comma(p); marker.closed(p);
//   ElementMarks marks = marker.take();
//   if (const ArrayMarks* a = marks.find(offsetOfBracket)) ... a->marks ...
//
// Only arrays of at least kMarkSpacing bytes get marks, one per kMarkSpacing
// bytes of text at most, so the marks of a text of any size stay small.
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
};

struct ArrayMarks {
  uint64_t open = 0;   // the '['
  uint64_t close = 0;  // the ']'
  std::vector<ElementMark> marks;
};

class ElementMarks {
 public:
  // The marks of the array whose '[' is at byte `open`, or nullptr.
  const ArrayMarks* find(uint64_t open) const;
  bool empty() const { return arrays_.empty(); }

 private:
  friend class ElementMarker;
  std::vector<ArrayMarks> arrays_;  // by `open`
};

// Notes marks from the scanner's array events (see scan()).
class ElementMarker {
 public:
  explicit ElementMarker(const void* textBegin) : begin_(static_cast<const unsigned char*>(textBegin)) {}

  void opened(const unsigned char* p) {
    open_.push_back(Open{offset(p), 0, offset(p) + kMarkSpacing, kNone});
  }
  void comma(const unsigned char* p) {
    Open& a = open_.back();
    ++a.elements;
    if (offset(p) >= a.nextMark) mark(a, offset(p));
  }
  void closed(const unsigned char* p);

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
  void mark(Open& a, uint64_t comma);

  const unsigned char* begin_;
  std::vector<Open> open_;
  std::vector<ArrayMarks> pending_;  // marks of open arrays, innermost last
  ElementMarks done_;
};

}  // namespace vmfv::syntax
