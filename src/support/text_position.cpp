#include "support/text_position.h"

#include <algorithm>
#include <cstring>

#include "support/page_window.h"
#include "support/progress.h"

namespace vmfv {
namespace {

// The pass reports to the page window after this many bytes, so that pages
// behind it go back to the system while it reads on.
constexpr size_t kChunk = size_t{1} << 20;

// Line feeds in [from, to), and the offset just past the last one (or
// `lineStart` when there is none).
struct LineCount {
  int64_t lines = 0;
  int64_t lineStart = 0;
};

void countLines(const char* base, size_t from, size_t to, LineCount& count) {
  const char* p = base + from;
  const char* const end = base + to;
  // std::count is vectorised by the compiler; the last line feed is found
  // backwards from the end, which on real text is a line's length away.
  const auto feeds = std::count(p, end, '\n');
  if (feeds == 0) return;
  count.lines += feeds;
  const char* q = end;
  while (q[-1] != '\n') --q;
  count.lineStart = q - base;
}

}  // namespace

TextPosition locateOffset(std::string_view text, int64_t offset) {
  const size_t scanned = static_cast<size_t>(std::clamp<int64_t>(offset, 0, static_cast<int64_t>(text.size())));
  LineCount count;
  countLines(text.data(), 0, scanned, count);
  return TextPosition{1 + count.lines, offset - count.lineStart + 1};
}

std::vector<TextPosition> locateOffsets(const Bytes& text, std::span<const int64_t> offsets) {
  std::vector<TextPosition> positions(offsets.size());
  const std::string_view view = text.view();
  const int64_t size = static_cast<int64_t>(view.size());

  // Visit the offsets in the order of the text, each once.
  std::vector<size_t> order;
  order.reserve(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (offsets[i] >= 0 && offsets[i] <= size) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  if (order.empty()) return positions;

  const size_t last = static_cast<size_t>(offsets[order.back()]);
  progress::beginStage("locating", last);
  PageWindow window(text);
  LineCount count;
  size_t at = 0;
  for (size_t index : order) {
    const size_t target = static_cast<size_t>(offsets[index]);
    while (at < target) {
      const size_t step = std::min(kChunk, target - at);
      window.at(view.data() + at);
      countLines(view.data(), at, at + step, count);
      at += step;
    }
    positions[index] = TextPosition{1 + count.lines, offsets[index] - count.lineStart + 1};
  }
  if (text.damaged()) std::fill(positions.begin(), positions.end(), TextPosition{});
  return positions;
}

}  // namespace vmfv
