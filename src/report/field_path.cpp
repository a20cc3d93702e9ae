#include "report/field_path.h"

#include "report/render.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vmfv::report {
namespace {

constexpr std::string_view kRootSegment = "(root)";

// How array indices are written: decimal, without sign or leading zeros.
bool readsAsIndex(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

PathSegments FieldPath::segments(size_t longestName) const {
  PathSegments out;
  for (const FieldPath* node = this; node->parent_ != nullptr; node = node->parent_) {
    if (node->index_ < 0) {
      out.push_back(PathSegment{node->name_.size() <= longestName
                                    ? std::string(node->name_)
                                    : cutText(node->name_.substr(0, longestName + 4), longestName, node->name_.size()),
                                false});
    } else {
      out.push_back(PathSegment{std::to_string(node->index_), true});
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

bool FieldPath::reportedIsExact() const {
  for (const FieldPath* node = this; node->parent_ != nullptr; node = node->parent_) {
    if (node->index_ >= 0) continue;
    if (node->name_.find('.') != std::string_view::npos || readsAsIndex(node->name_)) return false;
    if (node->parent_->parent_ == nullptr && node == this && node->name_ == kRootSegment) return false;
  }
  return true;
}

PathSegments segmentsOfReported(std::string_view reported) {
  PathSegments out;
  if (reported == kRootSegment) return out;
  size_t start = 0;
  while (true) {
    const size_t dot = reported.find('.', start);
    const std::string_view part = reported.substr(start, dot == std::string_view::npos ? dot : dot - start);
    out.push_back(PathSegment{std::string(part), readsAsIndex(part)});
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

std::string jsonPointer(const PathSegments& segments) {
  std::string out;
  for (const PathSegment& segment : segments) {
    out.push_back('/');
    for (char c : segment.text) {
      if (c == '~') {
        out.append("~0");
      } else if (c == '/') {
        out.append("~1");
      } else {
        out.push_back(c);
      }
    }
  }
  return out;
}

std::string fieldPattern(const PathSegments& segments) {
  if (segments.empty()) return std::string(kRootSegment);
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('.');
    if (segments[i].index) {
      out.push_back('*');
    } else {
      out.append(segments[i].text);
    }
  }
  return out;
}

std::string FieldPath::text() const { return writePath(true); }

std::string FieldPath::reported() const {
  // Every path text begins with "(root)", and a path below the root with
  // "(root).", so stripping that prefix is leaving out the root's segment and
  // its separator; the root alone keeps its text.
  if (parent_ == nullptr) return std::string(kRootSegment);
  return writePath(false);
}

size_t FieldPath::reportedSize() const {
  return parent_ == nullptr ? kRootSegment.size() : pathSize(false);
}

std::string FieldPath::reportedHead(size_t bytes) const {
  if (parent_ == nullptr) return std::string(kRootSegment.substr(0, bytes));
  return writePath(false, bytes);
}

namespace {

// How many bytes a node's segment takes; an index is written into `digits`.
size_t segmentSize(std::string_view name, int64_t index, char (&digits)[24]) {
  if (index < 0) return name.size();
  auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(index)).ptr;
  return static_cast<size_t>(end - digits);
}

}  // namespace

size_t FieldPath::pathSize(bool withRoot) const {
  char digits[24];
  size_t size = withRoot ? kRootSegment.size() : 0;
  size_t segments = 0;
  for (const FieldPath* node = this; node->parent_ != nullptr; node = node->parent_) {
    size += segmentSize(node->name_, node->index_, digits);
    ++segments;
  }
  if (withRoot) {
    size += segments;  // a '.' before each segment
  } else if (segments > 0) {
    size += segments - 1;  // a '.' between segments
  }
  return size;
}

std::string FieldPath::writePath(bool withRoot, size_t limit) const {
  // Paths are as deep as the document (10000 levels and more), so both passes
  // walk the parent links in a loop: one sizes the buffer, the other fills it
  // from the end, since the links run from the leaf up; what lies past the
  // limit is not copied.
  char digits[24];
  const size_t size = pathSize(withRoot);
  const size_t kept = std::min(size, limit);
  std::string out(kept, '\0');
  size_t end = size;
  auto put = [&](size_t at, const char* from, size_t length) {
    if (at >= kept || length == 0) return;
    std::memcpy(out.data() + at, from, std::min(length, kept - at));
  };
  for (const FieldPath* node = this; node->parent_ != nullptr && end > 0; node = node->parent_) {
    const size_t length = segmentSize(node->name_, node->index_, digits);
    end -= length;
    put(end, node->index_ < 0 ? node->name_.data() : digits, length);
    if (end > 0) put(--end, ".", 1);
  }
  if (withRoot) put(0, kRootSegment.data(), kRootSegment.size());
  return out;
}

}  // namespace vmfv::report
