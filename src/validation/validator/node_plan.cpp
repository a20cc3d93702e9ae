#include "validation/validator/internal/node_plan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "syntax/scanner.h"

namespace vmfv::validator::internal {
namespace {

using compiler::SchemaNode;

// Whether the node has a keyword that may read one value, or one part of
// it, more than once.
bool readsValueTwice(uint64_t present) {
  const std::span<const KeywordRow> table = keywordTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].readsTwice && (present >> i & 1) != 0) return true;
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
    forEachSubschema(*node, true, [&](const SchemaNode& next) { edges[node->id].push_back(next.id); });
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

// Every node reachable from the root, and for each the nodes that hold it.
std::vector<const SchemaNode*> reachableNodes(const SchemaNode& root, std::vector<std::vector<uint32_t>>& heldBy) {
  std::vector<const SchemaNode*> reachable;
  std::vector<bool> seen(heldBy.size(), false);
  std::vector<const SchemaNode*> stack{&root};
  seen[root.id] = true;
  while (!stack.empty()) {
    const SchemaNode* n = stack.back();
    stack.pop_back();
    reachable.push_back(n);
    forEachSubschema(*n, false, [&](const SchemaNode& child) {
      heldBy[child.id].push_back(n->id);
      if (!seen[child.id]) {
        seen[child.id] = true;
        stack.push_back(&child);
      }
    });
  }
  return reachable;
}

// `remember` flows from every node that reads a value twice up to all the
// nodes that hold it, directly or not.
void markRemembered(const std::vector<const SchemaNode*>& reachable, const std::vector<std::vector<uint32_t>>& heldBy,
                    std::vector<NodePlan>& plans) {
  std::vector<uint32_t> work;
  for (const SchemaNode* n : reachable) {
    if (readsValueTwice(plans[n->id].present)) {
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
}

// What reading an object needs of the node: required names among the
// declared ones or not, dependencies and declared members by name.
void planObjects(const SchemaNode& s, NodePlan& plan) {
  using AdditionalKind = compiler::Additional::Kind;
  plan.recordsEveryMember = s.propertyNames != nullptr || s.minProperties.has_value() || s.maxProperties.has_value();
  plan.tracksMembers = plan.recordsEveryMember || !s.patternProperties.empty() ||
                       s.additionalProperties.kind == AdditionalKind::kFalse ||
                       s.additionalProperties.kind == AdditionalKind::kSchema;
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
  for (const compiler::DeclaredProperty& property : s.properties) plan.declaredBits |= nameBit(property.name);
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
}

// Whether a probe of the node on an object can be answered from one pass
// over its members (NodePlan::quickProbe).
bool answersProbeQuickly(const SchemaNode& s, const NodePlan& plan, const std::vector<NodePlan>& plans) {
  using AdditionalKind = compiler::Additional::Kind;
  const uint64_t memberRows = plan.stage(Stage::kObjects) | plan.stage(Stage::kMembers);
  const uint64_t allowed = keywordBit("required") | keywordBit("properties") | keywordBit("additionalProperties");
  if (memberRows == 0 || (memberRows & ~allowed) != 0 || plan.stage(Stage::kConstEnum) != 0) return false;
  if (s.additionalProperties.kind == AdditionalKind::kSchema) return false;
  if (s.properties.size() > NodePlan::kQuickDeclared || s.required.size() > NodePlan::kQuickRequired) return false;
  const uint64_t subschemas = subschemaRows();
  return std::all_of(s.properties.begin(), s.properties.end(), [&](const compiler::DeclaredProperty& d) {
    return (plans[d.node->id].present & subschemas) == 0;
  });
}

// Whether full walks can read objects against the node without records of
// their names (NodePlan::simpleObject).
bool readsObjectsSimply(const SchemaNode& s, const NodePlan& plan) {
  using AdditionalKind = compiler::Additional::Kind;
  const uint64_t memberRows = plan.stage(Stage::kObjects) | plan.stage(Stage::kMembers);
  const uint64_t allowed = keywordBit("required") | keywordBit("properties") | keywordBit("additionalProperties");
  if (memberRows == 0 || (memberRows & ~allowed) != 0) return false;
  if (s.additionalProperties.kind == AdditionalKind::kSchema) return false;
  return s.properties.size() <= NodePlan::kSimpleDeclared && s.required.size() <= NodePlan::kSimpleRequired;
}

// The bounds of numbers that machine words hold.
void planNumbers(const SchemaNode& s, NodePlan& plan) {
  auto word = [](const std::optional<json::Decimal>& bound) -> std::optional<int64_t> {
    return bound ? bound->toInt64() : std::nullopt;
  };
  plan.maximum = word(s.maximum);
  plan.exclusiveMaximum = word(s.exclusiveMaximum);
  plan.minimum = word(s.minimum);
  plan.exclusiveMinimum = word(s.exclusiveMinimum);
}

// The stored texts of const and enum, as the checks compare them.
void planConstAndEnum(const SchemaNode& s, NodePlan& plan) {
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

}  // namespace

std::vector<NodePlan> buildPlans(const SchemaNode& root, size_t nodeCount) {
  std::vector<NodePlan> plans(nodeCount);
  std::vector<std::vector<uint32_t>> heldBy(nodeCount);
  const std::vector<const SchemaNode*> reachable = reachableNodes(root, heldBy);
  for (const SchemaNode* n : reachable) {
    NodePlan& plan = plans[n->id];
    plan.present = presentIn(*n);
    for (size_t stage = 0; stage < plan.byStage.size(); ++stage) {
      plan.byStage[stage] = plan.present & stageMask(static_cast<Stage>(stage));
    }
  }
  markRemembered(reachable, heldBy, plans);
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
    planObjects(*n, plans[n->id]);
    planConstAndEnum(*n, plans[n->id]);
    planNumbers(*n, plans[n->id]);
  }
  for (const SchemaNode* n : reachable) {
    plans[n->id].quickProbe = answersProbeQuickly(*n, plans[n->id], plans);
    plans[n->id].simpleObject = readsObjectsSimply(*n, plans[n->id]);
  }
  return plans;
}

}  // namespace vmfv::validator::internal
