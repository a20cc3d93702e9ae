#include "validation/validator/internal/node_plan.h"

#include <algorithm>
#include <cstring>

namespace vmfv::validator::internal {
namespace {

using compiler::SchemaNode;

bool readsValueTwice(const SchemaNode& s) {
  if (!s.anyOf.empty() || !s.oneOf.empty() || !s.allOf.empty() || s.notSchema != nullptr ||
      s.ifSchema != nullptr || s.contains != nullptr || !s.patternProperties.empty()) {
    return true;
  }
  for (const compiler::Dependency& d : s.dependencies) {
    if (d.schema != nullptr) return true;
  }
  return false;
}

int32_t declaredIndex(const SchemaNode& s, std::string_view name) {
  for (size_t i = 0; i < s.properties.size(); ++i) {
    if (s.properties[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

std::vector<NodePlan> buildPlans(const SchemaNode& root, size_t nodeCount) {
  std::vector<NodePlan> plans(nodeCount);
  // Every reachable node, and for each the nodes that hold it.
  std::vector<const SchemaNode*> reachable;
  std::vector<std::vector<uint32_t>> heldBy(nodeCount);
  std::vector<bool> seen(nodeCount, false);
  std::vector<const SchemaNode*> stack{&root};
  seen[root.id] = true;
  while (!stack.empty()) {
    const SchemaNode* n = stack.back();
    stack.pop_back();
    reachable.push_back(n);
    forEachSubschema(*n, [&](const SchemaNode& child) {
      heldBy[child.id].push_back(n->id);
      if (!seen[child.id]) {
        seen[child.id] = true;
        stack.push_back(&child);
      }
    });
  }

  // `remember` flows from every node that reads a value twice up to all the
  // nodes that hold it, directly or not.
  std::vector<uint32_t> work;
  for (const SchemaNode* n : reachable) {
    if (readsValueTwice(*n)) {
      plans[n->id].remember = true;
      work.push_back(n->id);
    }
  }
  while (!work.empty()) {
    const uint32_t id = work.back();
    work.pop_back();
    for (uint32_t holder : heldBy[id]) {
      if (!plans[holder].remember) {
        plans[holder].remember = true;
        work.push_back(holder);
      }
    }
  }

  for (const SchemaNode* n : reachable) {
    NodePlan& plan = plans[n->id];
    const SchemaNode& s = *n;
    plan.hasCombinators = !s.anyOf.empty() || !s.oneOf.empty() || !s.allOf.empty() ||
                          s.notSchema != nullptr || !s.dependencies.empty() ||
                          (s.ifSchema != nullptr && (s.thenSchema != nullptr || s.elseSchema != nullptr));
    using AdditionalKind = compiler::Additional::Kind;
    plan.tracksMembers = !s.patternProperties.empty() ||
                         s.additionalProperties.kind == AdditionalKind::kFalse ||
                         s.additionalProperties.kind == AdditionalKind::kSchema ||
                         s.propertyNames != nullptr || s.minProperties.has_value() ||
                         s.maxProperties.has_value();
    plan.requiredDeclared.reserve(s.required.size());
    for (std::string_view name : s.required) plan.requiredDeclared.push_back(declaredIndex(s, name));
    if (s.constText) plan.longestText = s.constText->size();
    for (const std::string& text : s.enumTexts) plan.longestText = std::max(plan.longestText, text.size());
  }
  return plans;
}

}  // namespace vmfv::validator::internal
