#include "support/page_window.h"

#include <algorithm>

#include "support/progress.h"

namespace vmfv {
namespace {

// The window moves in steps of this much; what lies more than kKeep behind
// the reading is given back, what lies within a step and a half ahead is
// read in.
constexpr size_t kStep = size_t{8} << 20;
constexpr size_t kKeep = size_t{1} << 20;

}  // namespace

PageWindow::PageWindow(const Bytes& bytes, size_t floor)
    : bytes_(bytes),
      floor_(floor),
      // Only a mapping has pages to manage; owned bytes never move the window.
      managed_(bytes.isMapping() && !bytes.view().empty()),
      begin_(bytes.view().data()),
      end_(begin_ + bytes.view().size()),
      next_(begin_),
      low_(begin_),
      reached_(floor) {}

void PageWindow::move(const char* p) {
  const size_t at = static_cast<size_t>(p - begin_);
  if (at > reached_) {
    progress::advance(at - reached_);
    reached_ = at;
  }
  if (at > floor_ + kKeep) bytes_.release(floor_, at - kKeep);
  bytes_.prefetch(at, at + kStep + kStep / 2);
  next_ = p + std::min(kStep, static_cast<size_t>(end_ - p));
  low_ = p - std::min(kStep, at);
}

}  // namespace vmfv
