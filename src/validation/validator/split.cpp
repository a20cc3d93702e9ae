// Halves of large arrays: a second walker, made from the same context, reads
// the second half of an array on a thread of its own while this walker reads
// the first; the halves join where they meet.
#include <utility>

#include "validation/validator/internal/scratch.h"
#include "validation/validator/internal/split.h"

namespace vmfv::validator::internal {

// Only full walks split, and one array at a time: the helper then has the
// other core to itself. The second half begins at the mark nearest the
// middle of the array's text.
uint64_t Walker::splitItems(const SchemaNode& items, const char* v, const FieldPath& p, const Full& out) {
  if (context_.marks == nullptr || (split_ != nullptr && split_->thread != nullptr) || stop_) return SIZE_MAX;
  const syntax::ArrayMarks* array = context_.marks->find(text_.offsetOf(v));
  if (array == nullptr || array->marks.empty()) return SIZE_MAX;
  const uint64_t middle = array->open + (array->close - array->open) / 2;
  const syntax::ElementMark* best = &array->marks.front();
  for (const syntax::ElementMark& mark : array->marks) {
    if (mark.comma <= middle) best = &mark;
  }
  if (best->comma >= text_.offsetOf(text_.end())) return SIZE_MAX;
  if (split_ == nullptr) split_ = std::make_unique<Split>();
  Split& split = *split_;
  split.helper = std::make_unique<Walker>(context_, best->comma);
  Walker& helper = *split.helper;
  helper.direct_ = direct_;
  helper.ordered_ = ordered_;
  split.found = sublist(out);
  split.end = nullptr;
  split.start = nullptr;
  const char* comma = text_.begin() + best->comma;
  split.thread = std::make_unique<platform::LargeStackThread>(
      kWalkStackBytes, [&helper, &items, comma, index = best->index, &p, &split] {
        helper.walkTail(items, comma, index, p, split);
      });
  return best->index;
}

void Walker::walkTail(const SchemaNode& items, const char* comma, uint64_t firstIndex, const FieldPath& p,
                      Split& into) {
  setStackRoom(kWalkStackBytes);
  Full found = into.found;
  uint64_t index = firstIndex;
  const char* arrayEnd = nullptr;
  // The mark says an element begins after this comma: in a text that changed
  // since, it may not.
  const char* q = *comma == ',' ? text_.skipWhitespace(comma + 1) : nullptr;
  into.start = q;
  if (q == nullptr) malformed();
  while (!stop_) {
    if (q == text_.end()) {
      malformed();
      break;
    }
    FieldPath element(p, index);
    const char* e = visitChild(items, q, element, found);
    if (stop_ || (e == nullptr && (e = endOf(q)) == nullptr)) break;
    advanceTo(e);
    ++index;
    q = text_.skipWhitespace(e);
    if (q != text_.end() && *q == ',') {
      q = text_.skipWhitespace(q + 1);
    } else if (q != text_.end() && *q == ']') {
      arrayEnd = q + 1;
      break;
    } else {
      malformed();
    }
  }
  into.found = found;
  into.count = index;
  into.end = arrayEnd;
}

bool Walker::joinItems(Full& out, const char* at, uint64_t& count, const char*& end) {
  Split& split = *split_;
  split.thread->join();
  split.thread.reset();
  Walker& helper = *split.helper;
  if (at == nullptr) return false;  // this half ended first: nothing to join
  // A failure in the helper's half is the run's failure, unless this half
  // failed first (in the order of the text).
  if (!stop_ && helper.failed()) {
    failure_ = helper.failure_;
    changedText_ = helper.changedText_;
    cycleFailure_ = helper.cycleFailure_;
    cycleText_ = helper.cycleText_;
    stop_ = true;
    return false;
  }
  if (stop_) return false;
  if (helper.reorder_) {
    reorder_ = true;
    stop_ = true;
    return false;
  }
  // The halves meet only where this walker found the element at the split
  // index where the helper began; else the text is not the one whose marks
  // these are.
  if (at != split.start || split.end == nullptr) {
    malformed();
    return false;
  }
  entries_.adopt(out, helper.entries_, split.found);
  count = split.count;
  end = split.end;
  return true;
}

}  // namespace vmfv::validator::internal
