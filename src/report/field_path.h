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
//
// The reported text joins names and indices alike with '.', which is what
// users read, but a program needs the segments themselves: for the JSON
// Pointer of a value and for the pattern that groups fields of many array
// elements. Nearly every reported text splits back into them exactly; the
// paths whose text does not (a name with a dot, a name that reads as an
// index) keep their segments apart.
//
//   segmentsOfReported("items.2.price");        // items, index 2, price
//   jsonPointer(price.segments());              // "/items/2/price"
//   fieldPattern(price.segments());             // "items.*.price"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmfv::report {

// One step below the root: a member name (unescaped) or an array index.
struct PathSegment {
  std::string text;  // the name, or the index in decimal
  bool index = false;
  friend bool operator==(const PathSegment&, const PathSegment&) = default;
};
using PathSegments = std::vector<PathSegment>;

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
  // reported().size(), and its first `bytes` bytes, without writing it all.
  size_t reportedSize() const;
  std::string reportedHead(size_t bytes) const;

  // The segments below the root, from the root down; none for the root.
  // Names longer than `longestName` bytes are cut (cutText).
  PathSegments segments(size_t longestName = SIZE_MAX) const;
  // Whether segmentsOfReported(reported()) gives back segments(): no member
  // name holds a '.' or reads as an index (decimal digits, no leading zero),
  // and the path is not a lone member named "(root)".
  bool reportedIsExact() const;

 private:
  // The segments below the root, joined by '.', after "(root)" when withRoot;
  // at most `limit` bytes of it (its start).
  std::string writePath(bool withRoot, size_t limit = SIZE_MAX) const;
  size_t pathSize(bool withRoot) const;

  const FieldPath* parent_ = nullptr;
  std::string_view name_;
  int64_t index_ = -1;
};

// The segments of a reported text for which reportedIsExact() held: none
// for "(root)"; otherwise the parts between dots, where decimal digits
// without a leading zero are an index.
PathSegments segmentsOfReported(std::string_view reported);

// The JSON Pointer (RFC 6901) of the segments: "" for the root, otherwise
// "/" before each segment, with '~' written "~0" and '/' written "~1".
std::string jsonPointer(const PathSegments& segments);

// The reported form with every array index written '*': "titles.*.id";
// "(root)" for the root.
std::string fieldPattern(const PathSegments& segments);

}  // namespace vmfv::report
