// The compiler's working state: the compilation being built (store,
// reference table, nodes) and the keyword checks that fill one node.
// Internal: use compile.h instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/status.h"
#include "validation/compiler/compile.h"
#include "validation/compiler/schema_node.h"
#include "validation/compiler/store.h"
#include "validation/json/value.h"
#include "validation/sources/loader.h"

namespace vmfv::compiler::internal {

// At most this many schemas inside one another, those reached through
// "$ref" included. A schema cannot nest deeper than the decoder's 10000
// levels by itself; only a long chain of references goes beyond, and the
// limit keeps such a chain from exhausting the stack.
inline constexpr uint32_t kMaxNesting = 50000;

// Compiling costs one step per node compiled or reused. A schema gets a
// fixed allowance plus so many steps per value of its documents: ordinary
// schemas use a few steps per value, while a hostile one can make the
// reference rules recompile parts of it once per reference text.
// A node takes about a kilobyte, so the allowance also bounds memory.
inline constexpr uint64_t kBaseSteps = 50000;
inline constexpr uint64_t kStepsPerValue = 8;

// Everything a compiled schema owns. Nodes live in a deque so that their
// addresses stay fixed while the tree grows around them.
class Compilation final : public CompiledSchema {
 public:
  const SchemaNode& root() const override { return *root_; }
  size_t nodeCount() const override { return nodes_.size(); }
  std::vector<std::string> nodeLocations(std::span<const uint32_t> ids, size_t longest) const override;

  SchemaNode& newNode(std::string_view name, const SchemaNode* parent, Draft draft);
  // The value a node is compiled from, which locates it (nodeLocations).
  void setSource(const SchemaNode& node, const json::Value& value) { sources_[node.id] = &value; }
  std::string_view keep(std::string text) { return texts_.emplace_back(std::move(text)); }
  // Every "ref" that points at a key of `forwards` is made to point at its value.
  void forwardReferences(const std::unordered_map<const SchemaNode*, const SchemaNode*>& forwards);

  SchemaStore store;
  // Reference text -> the node compiled for its target. A node-based map:
  // nodes view their reference text in the keys, which never move.
  std::unordered_map<std::string, const SchemaNode*> references;
  SchemaNode* root_ = nullptr;

 private:
  std::deque<SchemaNode> nodes_;
  std::vector<const json::Value*> sources_;  // by node id
  std::deque<std::string> texts_;
};

// Fills nodes from schema values, depth first, stopping at the first fault.
//
// Sharing: a value compiled under one draft gives the same node wherever it
// is reached again (another "$ref" text to it, a "$ref" into "definitions"),
// as long as compiling it again could not report anything new. The one thing
// that differs on a second compilation is a "$ref" whose target was new the
// first time: its sibling keywords were skipped then and would be checked
// now. A node holding such a "$ref" beside other keywords is "unsettled" and
// never shared, nor is any node that contains one; every other node is
// compiled once per draft.
//
// Recursion: a new "$ref" whose target is a value still being compiled
// further up (the root for "#", an enclosing definition) does not compile it
// again inside itself; the target is compiled once the tree in progress is
// done, or shares its node when that turned out settled. The same keywords
// get checked as with a nested compilation; only the order differs, and so,
// in a schema with several faults, possibly which one is reported. Nested
// compilation would cost a copy of the enclosing tree per reference text.
class NodeCompiler {
 public:
  NodeCompiler(Compilation& compilation, const sources::SourceLoader& loader)
      : compilation_(compilation), loader_(loader) {}

  // Compiles the root and then every target left for later. `fromNetwork`:
  // the root's document was fetched over the network.
  Status compileRoot(SchemaNode& root, const json::Value& value, bool fromNetwork);

 private:
  struct ShareKey {
    const json::Value* value;
    Draft draft;
    bool operator==(const ShareKey&) const = default;
  };
  struct ShareKeyHash {
    size_t operator()(const ShareKey& k) const {
      return std::hash<const void*>()(k.value) ^ static_cast<size_t>(k.draft);
    }
  };
  struct LaterTarget {
    SchemaNode* node;
    const json::Value* value;
    bool fromNetwork;  // the value's document came over the network
  };
  // The check of one keyword (or of a few that belong together); `object`
  // is the schema value.
  using KeywordCheck = Status (NodeCompiler::*)(SchemaNode& node, const json::Value& object, bool& unsettled);

  // Compiles `value` into `node`, whose name, parent and draft are set.
  // Sets `unsettled` (never clears it) as described above.
  Status compile(SchemaNode& node, const json::Value& value, bool& unsettled);
  Status countStep();

  // The node for a value that a keyword makes into a schema (the check of
  // the value itself decides whether it is one). `value` must live in a decoded document.
  Result<const SchemaNode*> compileChild(const json::Value& value, std::string_view name,
                                         const SchemaNode& parent, bool& unsettled);
  // A child only when the value is an object or a boolean; otherwise
  // nullptr, so that the keyword reports its own fault.
  Result<const SchemaNode*> compileSchemaChild(const json::Value& value, std::string_view name,
                                               const SchemaNode& parent, bool& unsettled);

  // "$ref". `targetIsNew` tells the caller to skip the remaining keywords.
  Status compileRef(SchemaNode& node, const json::Value& refValue, bool& targetIsNew);

  // Keyword checks (keywords.cpp), in the order compile() runs them.
  Status compileIdentifier(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileDefinitions(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileAnnotations(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileType(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileProperties(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileAdditionalProperties(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compilePatternProperties(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compilePropertyNames(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileDependencies(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileItems(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileAdditionalItems(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileNumbers(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileStrings(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileObjectCounts(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileArrayCounts(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileContains(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileConstAndEnum(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileOneOf(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileAnyOf(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileAllOf(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileNot(SchemaNode& node, const json::Value& object, bool& unsettled);
  Status compileConditions(SchemaNode& node, const json::Value& object, bool& unsettled);

  // Helpers of the checks.
  Status compileAdditional(SchemaNode& node, const json::Value& object, std::string_view keyword,
                           Additional& out, bool& unsettled);
  Status compileSchemaList(SchemaNode& node, const json::Value& object, std::string_view keyword,
                           std::vector<const SchemaNode*>& out, bool& unsettled);
  Status compileSingle(SchemaNode& node, const json::Value& object, std::string_view keyword,
                       const SchemaNode*& out, bool& unsettled);

  Compilation& compilation_;
  const sources::SourceLoader& loader_;
  std::unordered_map<ShareKey, const SchemaNode*, ShareKeyHash> settled_;
  // Values being compiled right now (on the call stack), with their depth count.
  std::unordered_map<ShareKey, uint32_t, ShareKeyHash> inProgress_;
  std::vector<LaterTarget> later_;
  std::unordered_map<const SchemaNode*, const SchemaNode*> forwards_;
  // "$ref" member value -> its entry in the reference table, so that a
  // value compiled again does not parse its references again.
  std::unordered_map<const json::Value*, std::pair<const std::string, const SchemaNode*>*> refEntries_;
  uint32_t nesting_ = 0;
  uint64_t steps_ = 0;
  // The values being compiled belong to a document fetched over the network.
  // Its references may not lead to local files: a server would choose which
  // file the tool reads, and the failure texts would show its bytes.
  bool inNetworkDocument_ = false;
};

// True when the object has a keyword that a check after "$ref" reads, in any
// draft; only those make a "$ref" holder unsettled.
bool hasKeywordAfterRef(const json::Value& object);

}  // namespace vmfv::compiler::internal
