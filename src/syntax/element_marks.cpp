#include "syntax/element_marks.h"

#include <algorithm>
#include <utility>

namespace vmfv::syntax {

const ArrayMarks* ElementMarks::find(uint64_t open) const {
  auto it = std::lower_bound(arrays_.begin(), arrays_.end(), open,
                             [](const ArrayMarks& a, uint64_t at) { return a.open < at; });
  return it != arrays_.end() && it->open == open ? &*it : nullptr;
}

void ElementMarker::mark(Open& a, uint64_t comma) {
  if (a.pending == kNone) {
    a.pending = pending_.size();
    pending_.push_back(ArrayMarks{a.open, 0, {}});
  }
  pending_[a.pending].marks.push_back(ElementMark{a.elements, comma});
  a.nextMark = comma + kMarkSpacing;
}

void ElementMarker::closed(const unsigned char* p) {
  const Open a = open_.back();
  open_.pop_back();
  if (a.pending == kNone) return;
  // An array that opened later is inside this one and closed before it:
  // its marks were moved on already, so this one's are last.
  ArrayMarks marks = std::move(pending_[a.pending]);
  pending_.pop_back();
  marks.close = offset(p);
  done_.arrays_.push_back(std::move(marks));
}

ElementMarks ElementMarker::take() {
  std::sort(done_.arrays_.begin(), done_.arrays_.end(),
            [](const ArrayMarks& x, const ArrayMarks& y) { return x.open < y.open; });
  return std::exchange(done_, ElementMarks{});
}

}  // namespace vmfv::syntax
