#include "validation/validator/internal/node_plan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "syntax/scanner.h"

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

bool isStringText(const std::string& canonical) { return !canonical.empty() && canonical[0] == '"'; }

// The text that a canonical string literal stands for.
std::string decodedString(const std::string& canonical) {
  std::string out;
  syntax::appendUnescaped(std::string_view(canonical).substr(1, canonical.size() - 2), out);
  return out;
}

// The subschemas that apply to the same value as `s` itself (no member or
// element is stepped into).
template <class F>
void forEachSameValueSubschema(const SchemaNode& s, F&& f) {
  auto one = [&](const SchemaNode* n) {
    if (n != nullptr) f(*n);
  };
  one(s.ref);
  for (const SchemaNode* n : s.anyOf) one(n);
  for (const SchemaNode* n : s.oneOf) one(n);
  for (const SchemaNode* n : s.allOf) one(n);
  one(s.notSchema);
  one(s.ifSchema);
  one(s.thenSchema);
  one(s.elseSchema);
  for (const compiler::Dependency& d : s.dependencies) one(d.schema);
}

// Marks the references that lie on a loop of same-value links: the strongly
// connected components of that graph (Tarjan's algorithm, without recursion:
// schemas nest tens of thousands of levels deep).
void markCycleWatches(const std::vector<const SchemaNode*>& reachable, std::vector<NodePlan>& plans) {
  const size_t n = plans.size();
  constexpr uint32_t kUnvisited = UINT32_MAX;
  std::vector<uint32_t> index(n, kUnvisited), low(n, 0);
  std::vector<bool> onStack(n, false);
  std::vector<uint32_t> stack;
  std::vector<std::vector<uint32_t>> edges(n);
  std::vector<const SchemaNode*> byId(n, nullptr);
  for (const SchemaNode* node : reachable) {
    byId[node->id] = node;
    forEachSameValueSubschema(*node, [&](const SchemaNode& next) { edges[node->id].push_back(next.id); });
  }
  uint32_t counter = 0;
  struct Frame {
    uint32_t node;
    size_t edge;
  };
  std::vector<Frame> frames;
  for (const SchemaNode* start : reachable) {
    if (index[start->id] != kUnvisited) continue;
    frames.push_back({start->id, 0});
    index[start->id] = low[start->id] = counter++;
    stack.push_back(start->id);
    onStack[start->id] = true;
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.edge < edges[f.node].size()) {
        const uint32_t next = edges[f.node][f.edge++];
        if (index[next] == kUnvisited) {
          index[next] = low[next] = counter++;
          stack.push_back(next);
          onStack[next] = true;
          frames.push_back({next, 0});
        } else if (onStack[next]) {
          low[f.node] = std::min(low[f.node], index[next]);
        }
        continue;
      }
      const uint32_t node = f.node;
      frames.pop_back();
      if (!frames.empty()) low[frames.back().node] = std::min(low[frames.back().node], low[node]);
      if (low[node] != index[node]) continue;
      // `node` roots a component: pop it.
      std::vector<uint32_t> component;
      uint32_t member;
      do {
        member = stack.back();
        stack.pop_back();
        onStack[member] = false;
        component.push_back(member);
      } while (member != node);
      const bool loop = component.size() > 1 ||
                        std::find(edges[node].begin(), edges[node].end(), node) != edges[node].end();
      if (!loop) continue;
      for (uint32_t m : component) {
        if (byId[m]->ref != nullptr) plans[m].watchCycles = true;
      }
    }
  }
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

  markCycleWatches(reachable, plans);

  // Chains of plain references (not watched for cycles, target not
  // remembered) lead the walk straight to their last node. Chains are finite:
  // a loop of references would be watched.
  for (const SchemaNode* n : reachable) {
    const SchemaNode* target = n;
    while (target->ref != nullptr && !target->hasVerdict && !plans[target->id].watchCycles &&
           !plans[target->ref->id].remember) {
      target = target->ref;
    }
    if (target != n) plans[n->id].direct = target;
  }

  for (const SchemaNode* n : reachable) {
    NodePlan& plan = plans[n->id];
    const SchemaNode& s = *n;
    plan.hasConstOrEnum = s.constText.has_value() || !s.enumTexts.empty();
    plan.hasCombinators = !s.anyOf.empty() || !s.oneOf.empty() || !s.allOf.empty() ||
                          s.notSchema != nullptr || !s.dependencies.empty() ||
                          (s.ifSchema != nullptr && (s.thenSchema != nullptr || s.elseSchema != nullptr));
    using AdditionalKind = compiler::Additional::Kind;
    plan.tracksMembers = !s.patternProperties.empty() ||
                         s.additionalProperties.kind == AdditionalKind::kFalse ||
                         s.additionalProperties.kind == AdditionalKind::kSchema ||
                         s.propertyNames != nullptr || s.minProperties.has_value() ||
                         s.maxProperties.has_value();
    plan.recordsEveryMember =
        s.propertyNames != nullptr || s.minProperties.has_value() || s.maxProperties.has_value();
    plan.requiredDeclared.reserve(s.required.size());
    std::unordered_map<std::string_view, int32_t> declared;
    for (size_t i = s.properties.size(); i-- > 0;) declared[s.properties[i].name] = static_cast<int32_t>(i);
    for (size_t i = 0; i < s.required.size(); ++i) {
      const auto found = declared.find(s.required[i]);
      const int32_t d = found != declared.end() ? found->second : -1;
      plan.requiredDeclared.push_back(d);
      if (d < 0) plan.requiredUndeclared.emplace_back(s.required[i], static_cast<uint32_t>(i));
    }
    if (plan.requiredUndeclared.size() > 8) {
      for (const auto& [name, index] : plan.requiredUndeclared) plan.requiredUndeclaredByName.emplace(name, index);
    }
    for (size_t i = 0; i < s.dependencies.size(); ++i) {
      plan.dependencyIndex.emplace(s.dependencies[i].member, static_cast<uint32_t>(i));
    }
    if (s.properties.size() > 4) {
      size_t size = 16;
      while (size < s.properties.size() * 4) size *= 2;
      plan.nameTable.assign(size, -1);
      for (size_t i = 0; i < s.properties.size(); ++i) {
        size_t at = nameHash(s.properties[i].name) & (size - 1);
        while (plan.nameTable[at] >= 0) at = (at + 1) & (size - 1);
        plan.nameTable[at] = static_cast<int32_t>(i);
      }
    }
    if (s.constText) plan.longestText = s.constText->size();
    for (const std::string& text : s.enumTexts) plan.longestText = std::max(plan.longestText, text.size());
    if (s.constText && isStringText(*s.constText)) plan.constString.push_back(decodedString(*s.constText));
    for (const std::string& text : s.enumTexts) {
      if (isStringText(text)) plan.enumStrings.push_back(decodedString(text));
    }
    if (plan.enumStrings.size() > 16) {
      for (const std::string& text : plan.enumStrings) plan.enumStringSet.insert(text);
    }
  }
  return plans;
}

}  // namespace vmfv::validator::internal
