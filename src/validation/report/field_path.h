// Field paths: parent-linked segments from the root of the document. Nodes
// normally live on the validator's stack; the text is made only when a
// violation is recorded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vmfv::report {

class FieldPath {
 public:
  // The root: "(root)".
  FieldPath() = default;
  // A member of the object at `parent` (name as in the document, unescaped).
  FieldPath(const FieldPath& parent, std::string_view member)
      : parent_(&parent), name_(member), index_(-1) {}
  // An element of the array at `parent`.
  FieldPath(const FieldPath& parent, uint64_t index)
      : parent_(&parent), index_(static_cast<int64_t>(index)) {}

  // Segments joined by '.': "(root).items.2.price".
  std::string text() const;
  // The text without a leading "(root).": "items.2.price"; the root stays "(root)".
  std::string reported() const;

 private:
  const FieldPath* parent_ = nullptr;
  std::string_view name_;
  int64_t index_ = -1;
};

}  // namespace vmfv::report
