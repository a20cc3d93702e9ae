// The part of a mapped file that a reading keeps in memory: a little behind
// the place it has reached and the next stretch ahead. The reading reports
// where it is now and then; pages far behind go back to the system (and are
// read again from the file should the reading come back), pages ahead are
// read in before they are needed. So a file of any size costs a window of
// memory, not its size. Each move forward also tells the run's progress
// (support/progress.h) how far the reading has come.
//
//   PageWindow window(bytes);
//   for (each token at p) window.at(p);   // one compare in the common case
#pragma once

#include <cstddef>

#include "support/bytes.h"

namespace vmfv {

class PageWindow {
 public:
  // Pages before `floor` belong to another reading and are never given back.
  // Such a reading (the second half of a text read in two at once) counts
  // towards progress from its floor on, so that the halves add up to the
  // whole; where a reading later passes over what another one read, the
  // count runs ahead and the display shows no more than the total.
  explicit PageWindow(const Bytes& bytes, size_t floor = 0);

  // The reading is at p (a position in bytes.view()). Moving back is fine:
  // a reading that returns to read a value again gets its window there.
  void at(const char* p) {
    if (managed_ && (p >= next_ || p < low_)) move(p);
  }

 private:
  void move(const char* p);
  const Bytes& bytes_;
  const size_t floor_;
  const bool managed_;
  const char* begin_;
  const char* end_;
  const char* next_;
  const char* low_;
  size_t reached_;  // how far forward the window has been; progress counts past it
};

}  // namespace vmfv
