// Field paths: parent-linked segments from the root of the document. Nodes
// normally live on the validator's stack; the text is made only when a
// violation is recorded.
//
//   FieldPath root;
//   FieldPath items(root, "items"), third(items, uint64_t{2}), price(third, "price");
//   price.text();       // "(root).items.2.price"
//   price.reported();   // "items.2.price"
//
// A node refers to its parent and its member name without owning them: both
// must outlive the node. Building the texts is iterative, so any depth is safe.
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

  // Segments joined by '.': "(root).items.2.price". Member names are written
  // exactly, dots, spaces and empty names included.
  std::string text() const;
  // The text without a leading "(root).": "items.2.price"; the root stays
  // "(root)"; a member with the empty name under the root gives "".
  std::string reported() const;

 private:
  // The segments below the root, joined by '.', after "(root)" when withRoot.
  std::string writePath(bool withRoot) const;

  const FieldPath* parent_ = nullptr;
  std::string_view name_;
  int64_t index_ = -1;
};

}  // namespace vmfv::report
