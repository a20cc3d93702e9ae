// What the walk derives once per schema node before it starts, so that the
// checks it makes per value are lookups. Internal to the validator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "validation/compiler/schema_node.h"

namespace vmfv::validator::internal {

struct NodePlan {
  // Any combinator keyword (anyOf, oneOf, allOf, not, dependencies, if with
  // then or else); without one the group only scores.
  bool hasCombinators = false;
  // The node can reach (through any of its subschemas and references) a
  // keyword that reads one value more than once: alternatives, allOf, not,
  // if, contains, schema dependencies, patternProperties. Only below such a
  // node can a (node, value) pair come back, so only the answers of such
  // referenced nodes are remembered.
  bool remember = false;

  // Objects. Whether each member needs a record of its own: the member
  // checks (patternProperties, additionalProperties), propertyNames and the
  // member counts need every distinct name.
  bool tracksMembers = false;
  // Per "required" name: its index among the declared members, or -1.
  std::vector<int32_t> requiredDeclared;

  // The longest stored const or enum text: a value whose canonical text is
  // longer equals none of them, which is known without writing it whole.
  size_t longestText = 0;
};

// Plans for every node reachable from `root`, by node id (nodes that the walk
// cannot reach get an empty plan).
std::vector<NodePlan> buildPlans(const compiler::SchemaNode& root, size_t nodeCount);

// Calls f on every node that `s` holds directly (subschemas and reference).
template <class F>
void forEachSubschema(const compiler::SchemaNode& s, F&& f) {
  auto one = [&](const compiler::SchemaNode* n) {
    if (n != nullptr) f(*n);
  };
  one(s.ref);
  for (const compiler::SchemaNode* n : s.anyOf) one(n);
  for (const compiler::SchemaNode* n : s.oneOf) one(n);
  for (const compiler::SchemaNode* n : s.allOf) one(n);
  one(s.notSchema);
  one(s.ifSchema);
  one(s.thenSchema);
  one(s.elseSchema);
  for (const compiler::Dependency& d : s.dependencies) one(d.schema);
  one(s.items);
  for (const compiler::SchemaNode* n : s.itemsList) one(n);
  one(s.additionalItems.node);
  one(s.contains);
  for (const compiler::DeclaredProperty& d : s.properties) one(d.node);
  for (const compiler::PatternProperty& pp : s.patternProperties) one(pp.node);
  one(s.additionalProperties.node);
  one(s.propertyNames);
}

}  // namespace vmfv::validator::internal
