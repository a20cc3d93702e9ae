// Reading the end of a JSON text without its beginning.
//
// A text split just after a line feed can be read as two parts at once: the
// head with scanWithPause(), which stops at the split and tells where its
// grammar stands there, and the tail with scanTail(), which cannot know that.
// The tail reading checks in full every container it opens itself; for the
// levels opened before it, it follows its tokens from every place the grammar
// could stand in at once and keeps what the text then requires of the head:
// how deep it must end and in which kinds of container, and from which places
// the tail's tokens hold. completes() compares that with where the head ended.
//
//   std::atomic<bool> cancel{false};
//   TailOutcome tail = scanTail(text, split, tailHandler, &cancel);  // second thread
//   struct Head { ...; bool paused(const PauseState& s) { return tail.completes(s); } };
//   ScanOutcome out = scanWithPause(text, split, head);
//
// When completes() says true, the whole text is well-formed: no fault, no
// level beyond kMaxNesting. When it says false, the text may be well-formed
// or not, and the head reads on to the end to find out.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "syntax/scanner.h"

namespace vmfv::syntax {

namespace internal {
class OuterLevels;
}

class TailOutcome {
 public:
  // Whether the text before the tail, ending in `head`, and the tail make
  // one well-formed text.
  bool completes(const PauseState& head) const;

 private:
  friend class internal::OuterLevels;
  bool proven_ = false;  // the tail holds for at least one state of the head
  // The places (see internal::OuterLevels) that the head may end in: those
  // from which the tail's tokens on the head's innermost level hold up to
  // its closer, or up to the end of the text when the tail closes nothing.
  uint16_t firstStarts_ = 0;
  // The closers of levels opened before the tail, in text order: true for
  // '}'. Each names the kind of the next enclosing level of the head.
  std::vector<bool> closers_;
  // deepest_[i]: the most levels the tail itself had open while i closers
  // had passed.
  std::vector<int> deepest_;
};

// Reads text[from, end) (from just after a line feed) for a reading of the
// whole text. The handler gets the events of scan() in text order, with
// these differences on the levels opened before the tail: every string
// arrives as string() (the tail cannot tell keys from values there), and a
// handler may also have outerComma(p) and outerClosed(p, bool object) for
// their ',' and closers. Events may stop anywhere when the tail is found
// not to hold; the handler's results then count for nothing. Stops early,
// not proven, once *cancel is set.
template <class Handler>
TailOutcome scanTail(std::string_view text, size_t from, Handler& handler,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace vmfv::syntax

#include "syntax/internal/tail_scan_impl.h"  // IWYU pragma: export
