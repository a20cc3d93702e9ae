#include "validation/report/field_path.h"

#include <charconv>
#include <cstring>

namespace vmfv::report {
namespace {

constexpr std::string_view kRootSegment = "(root)";

}  // namespace

std::string FieldPath::text() const { return writePath(true); }

std::string FieldPath::reported() const {
  // Every path text begins with "(root)", and a path below the root with
  // "(root).", so stripping that prefix is leaving out the root's segment and
  // its separator; the root alone keeps its text.
  if (parent_ == nullptr) return std::string(kRootSegment);
  return writePath(false);
}

std::string FieldPath::writePath(bool withRoot) const {
  // Paths are as deep as the document (10000 levels and more), so both passes
  // walk the parent links in a loop: one sizes the buffer, the other fills it
  // from the end, since the links run from the leaf up.
  char digits[24];
  auto segmentSize = [&digits](const FieldPath& node) -> size_t {
    if (node.index_ < 0) return node.name_.size();
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(node.index_)).ptr;
    return static_cast<size_t>(end - digits);
  };

  size_t size = withRoot ? kRootSegment.size() : 0;
  size_t segments = 0;
  for (const FieldPath* node = this; node->parent_ != nullptr; node = node->parent_) {
    size += segmentSize(*node);
    ++segments;
  }
  if (withRoot) {
    size += segments;  // a '.' before each segment
  } else if (segments > 0) {
    size += segments - 1;  // a '.' between segments
  }

  std::string out(size, '\0');
  size_t end = size;
  for (const FieldPath* node = this; node->parent_ != nullptr; node = node->parent_) {
    size_t length = segmentSize(*node);  // also refills digits for this node
    end -= length;
    if (length > 0) std::memcpy(out.data() + end, node->index_ < 0 ? node->name_.data() : digits, length);
    if (end > 0) out[--end] = '.';
  }
  if (withRoot) std::memcpy(out.data(), kRootSegment.data(), kRootSegment.size());
  return out;
}

}  // namespace vmfv::report
