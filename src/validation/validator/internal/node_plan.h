// What the walk derives once per schema node before it starts, so that the
// checks it makes per value are lookups. Internal to the validator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "validation/compiler/schema_node.h"
#include "validation/validator/internal/keywords.h"

namespace vmfv::validator::internal {

struct NodePlan {
  // The keywords the node has (keywords.h), and the same by stage: what
  // each stage of the walk checks, in the table's order.
  uint64_t present = 0;
  std::array<uint64_t, 8> byStage{};
  uint64_t stage(Stage s) const { return byStage[static_cast<size_t>(s)]; }

  // The node can reach (through any of its subschemas and references) a
  // keyword that reads one value more than once (KeywordRow::readsTwice).
  // Only below such a node can a (node, value) pair come back, so only the
  // answers of such referenced nodes are remembered.
  bool remember = false;
  // A reference that lies on a loop of the schema that consumes no value
  // (through keywords that read the same value): only such a reference can
  // bring the walk back to itself on the same value, so only such
  // references are watched for cycles.
  bool watchCycles = false;
  // For a reference that is neither watched nor remembered: the node at the
  // end of its chain of such references, which the walk goes to at once.
  const compiler::SchemaNode* direct = nullptr;

  // Objects. Whether members need a record of their own: the member checks
  // (patternProperties, additionalProperties false or a schema),
  // propertyNames and the member counts need every distinct name.
  bool tracksMembers = false;
  // Whether every member needs a record (propertyNames, the member counts)
  // or only those that are not declared or that a pattern may match.
  bool recordsEveryMember = false;
  // Per "required" name: its index among the declared members, or -1.
  std::vector<int32_t> requiredDeclared;
  // The required names that are not declared, with the index of each in
  // "required": looked for among the members that are not declared. Many
  // are also found by name.
  std::vector<std::pair<std::string_view, uint32_t>> requiredUndeclared;
  std::unordered_map<std::string_view, uint32_t> requiredUndeclaredByName;
  // The index in "required" of the undeclared required name `name`, or -1.
  int32_t requiredUndeclaredIndex(std::string_view name) const {
    if (requiredUndeclaredByName.empty()) {
      for (const auto& [required, index] : requiredUndeclared) {
        if (required == name) return static_cast<int32_t>(index);
      }
      return -1;
    }
    const auto found = requiredUndeclaredByName.find(name);
    return found != requiredUndeclaredByName.end() ? static_cast<int32_t>(found->second) : -1;
  }
  // The members of "dependencies" by name: their index in the list.
  std::unordered_map<std::string_view, uint32_t> dependencyIndex;
  // The declared members by name: an open-addressing table of indices into
  // `properties` (-1 for an empty slot), for nodes with many of them.
  std::vector<int32_t> nameTable;
  // One bit per declared name (nameBit): a name whose bit is clear is not
  // declared, which most undeclared names show at once.
  uint64_t declaredBits = 0;
  // A probe of this node on an object is answered from one pass over the
  // members (Walker::probeObject): the node reads members only through
  // "required" (at most kQuickRequired names), "properties" (at most
  // kQuickDeclared, each a schema that reads the value alone: no
  // subschema, no reference) and "additionalProperties" false. Such member
  // schemas cannot meet a cycle or touch another value, so the answer is
  // the same whatever order the values are read in.
  bool quickProbe = false;
  static constexpr size_t kQuickDeclared = 16;
  static constexpr size_t kQuickRequired = 64;

  // Full walks read objects against this node without the records of names
  // that the general reading keeps, as long as the members are plain
  // (Walker::readSimpleObject): the node reads members only through
  // "required" (at most kSimpleRequired names), "properties" (at most
  // kSimpleDeclared) and "additionalProperties" false.
  bool simpleObject = false;
  static constexpr size_t kSimpleDeclared = 64;
  static constexpr size_t kSimpleRequired = 64;

  // Numbers: the bounds that are whole and within 64 bits, so that the
  // integers of a document (Decimal::smallInteger) are compared as machine
  // words; nullopt where the exact comparison is needed.
  std::optional<int64_t> maximum, exclusiveMaximum, minimum, exclusiveMinimum;

  // The longest stored const or enum text: a value whose canonical text is
  // longer equals none of them, which is known without writing it whole.
  size_t longestText = 0;
  // The same texts for string values: the decoded text of each string among
  // const and enum (a string equals a stored string exactly when their
  // decoded texts are equal), so that strings are compared without writing
  // their canonical text.
  std::vector<std::string> constString;  // zero or one
  std::vector<std::string> enumStrings;
  std::unordered_set<std::string_view> enumStringSet;  // the same, for long lists
};

// The hash that places a member name in NodePlan::nameTable.
inline size_t nameHash(std::string_view name) {
  size_t h = name.size() * 0x9E3779B1u;
  if (!name.empty()) {
    h ^= static_cast<unsigned char>(name[0]) * 0x85EBCA77u;
    h ^= static_cast<unsigned char>(name[name.size() - 1]) * 0xC2B2AE3Du;
    h ^= static_cast<unsigned char>(name[name.size() / 2]) * 0x27D4EB2Fu;
  }
  return h ^ (h >> 15);
}

// The bit of NodePlan::declaredBits that stands for names like `name`: of
// its length and first byte.
inline uint64_t nameBit(std::string_view name) {
  const unsigned first = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
  return uint64_t{1} << ((name.size() * 7 + first) & 63);
}

// Plans for every node reachable from `root`, by node id (nodes that the walk
// cannot reach get an empty plan).
std::vector<NodePlan> buildPlans(const compiler::SchemaNode& root, size_t nodeCount);

}  // namespace vmfv::validator::internal
