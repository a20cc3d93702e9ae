#include "syntax/element_marks.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vmfv::syntax {

const ArrayMarks* ElementMarks::find(uint64_t open) const {
  auto it = std::lower_bound(arrays_.begin(), arrays_.end(), open,
                             [](const ArrayMarks& a, uint64_t at) { return a.open < at; });
  return it != arrays_.end() && it->open == open ? &*it : nullptr;
}

void ElementMarker::mark(Open& a, ElementMark m) {
  if (a.pending == kNone) {
    a.pending = pending_.size();
    pending_.push_back(ArrayMarks{a.open, 0, {}});
  }
  pending_[a.pending].marks.push_back(m);
  a.nextMark = internal::nextMarkPlace(m.comma);
}

void ElementMarker::closed(const unsigned char* p) {
  const Open a = open_.back();
  open_.pop_back();
  finish(a, offset(p));
}

void ElementMarker::finish(const Open& a, uint64_t close) {
  if (a.pending == kNone) return;
  // An array that opened later is inside this one and closed before it:
  // its marks were moved on already, so this one's are last.
  ArrayMarks marks = std::move(pending_[a.pending]);
  pending_.pop_back();
  if (close - a.open < kMarkSpacing) return;  // small arrays that straddle a multiple
  marks.close = close;
  done_.arrays_.push_back(std::move(marks));
}

void ElementMarker::append(TailMarker&& tail) {
  for (const TailMarker::Outer& outer : tail.closedArrays_) {
    if (open_.empty()) break;  // not from a tail that fits this head
    Open a = open_.back();
    open_.pop_back();
    // This head expected the next mark before the tail's first multiple
    // (nextMark is itself a multiple, so it lies before the tail's start):
    // the array's first comma in the tail is marked, and from there on the
    // head would expect what the tail assumed.
    if (a.nextMark < tail.firstPlace_ && outer.early.index != 0) {
      mark(a, ElementMark{a.elements + outer.early.index, outer.early.comma});
    }
    for (const ElementMark& m : outer.marks) mark(a, ElementMark{a.elements + m.index, m.comma});
    finish(a, outer.close);
  }
  std::vector<ArrayMarks>& own = tail.own_.done_.arrays_;
  done_.arrays_.insert(done_.arrays_.end(), std::make_move_iterator(own.begin()),
                       std::make_move_iterator(own.end()));
  own.clear();
}

TailMarker::TailMarker(const void* textBegin, uint64_t tailBegin)
    : begin_(static_cast<const unsigned char*>(textBegin)),
      firstPlace_(tailBegin == 0 ? 0 : internal::nextMarkPlace(tailBegin - 1)),
      own_(textBegin) {
  current_.nextMark = firstPlace_;
}

void TailMarker::outerComma(const unsigned char* p) {
  const uint64_t at = offset(p);
  ++current_.commas;
  if (current_.commas == 1 && at < firstPlace_) current_.early = ElementMark{1, at};
  if (at >= current_.nextMark) {
    current_.marks.push_back(ElementMark{current_.commas, at});
    current_.nextMark = internal::nextMarkPlace(at);
  }
}

void TailMarker::outerClosed(const unsigned char* p, bool object) {
  if (!object) {
    current_.close = offset(p);
    closedArrays_.push_back(std::move(current_));
  }
  current_ = Outer{};
  current_.nextMark = firstPlace_;
}

ElementMarks ElementMarker::take() {
  std::sort(done_.arrays_.begin(), done_.arrays_.end(),
            [](const ArrayMarks& x, const ArrayMarks& y) { return x.open < y.open; });
  return std::exchange(done_, ElementMarks{});
}

}  // namespace vmfv::syntax
