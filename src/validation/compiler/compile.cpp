#include "validation/compiler/compile.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "support/platform/large_stack.h"
#include "validation/compiler/draft.h"
#include "validation/compiler/internal/messages.h"
#include "validation/compiler/internal/node_compiler.h"
#include "uri/reference.h"

namespace vmfv::compiler {
namespace internal {

SchemaNode& Compilation::newNode(std::string_view name, const SchemaNode* parent, Draft draft) {
  SchemaNode& node = nodes_.emplace_back();
  node.id = static_cast<uint32_t>(nodes_.size() - 1);
  node.name = name;
  node.parent = parent;
  node.draft = draft;
  sources_.push_back(nullptr);
  return node;
}

std::vector<std::string> Compilation::nodeLocations(std::span<const uint32_t> ids, size_t longest) const {
  std::vector<const json::Value*> values;
  values.reserve(ids.size());
  for (const uint32_t id : ids) values.push_back(id < sources_.size() ? sources_[id] : nullptr);
  return store.locate(values, longest);
}

void Compilation::forwardReferences(const std::unordered_map<const SchemaNode*, const SchemaNode*>& forwards) {
  if (forwards.empty()) return;
  for (SchemaNode& node : nodes_) {
    if (auto it = forwards.find(node.ref); it != forwards.end()) node.ref = it->second;
  }
  for (auto& [text, node] : references) {
    if (auto it = forwards.find(node); it != forwards.end()) node = it->second;
  }
}

Status NodeCompiler::compileRoot(SchemaNode& root, const json::Value& value, bool fromNetwork) {
  inNetworkDocument_ = fromNetwork;
  bool unsettled = false;
  if (Status s = compile(root, value, unsettled); !s.ok()) return s;
  if (!unsettled) settled_.emplace(ShareKey{&value, root.draft}, &root);

  // Targets met while their value was being compiled; each may leave more.
  for (size_t i = 0; i < later_.size(); ++i) {
    LaterTarget target = later_[i];
    ShareKey key{target.value, target.node->draft};
    if (auto shared = settled_.find(key); shared != settled_.end()) {
      forwards_.emplace(target.node, shared->second);
      continue;
    }
    bool targetUnsettled = false;
    inNetworkDocument_ = target.fromNetwork;
    if (Status s = compile(*target.node, *target.value, targetUnsettled); !s.ok()) return s;
    if (!targetUnsettled) settled_.emplace(key, target.node);
  }
  compilation_.forwardReferences(forwards_);
  return {};
}

Status NodeCompiler::countStep() {
  uint64_t allowed = kBaseSteps + kStepsPerValue * compilation_.store.valueCount();
  if (++steps_ <= allowed) return {};
  return Status::failure("schema too complex: its references make more than " + std::to_string(allowed) +
                         " subschemas to compile");
}

Result<const SchemaNode*> NodeCompiler::compileChild(const json::Value& value, std::string_view name,
                                                     const SchemaNode& parent, bool& unsettled) {
  ShareKey key{&value, parent.draft};
  if (auto shared = settled_.find(key); shared != settled_.end()) {
    if (Status s = countStep(); !s.ok()) return s.error();
    return shared->second;
  }
  SchemaNode& node = compilation_.newNode(name, &parent, parent.draft);
  bool childUnsettled = false;
  if (Status s = compile(node, value, childUnsettled); !s.ok()) return s.error();
  if (childUnsettled) {
    unsettled = true;
  } else {
    settled_.emplace(key, &node);
  }
  return &node;
}

Result<const SchemaNode*> NodeCompiler::compileSchemaChild(const json::Value& value, std::string_view name,
                                                           const SchemaNode& parent, bool& unsettled) {
  if (!value.isObject() && !value.isBoolean()) return static_cast<const SchemaNode*>(nullptr);
  return compileChild(value, name, parent, unsettled);
}

Status NodeCompiler::compileRef(SchemaNode& node, const json::Value& refValue, bool& targetIsNew) {
  // Met before: its text is in the table since then.
  if (auto known = refEntries_.find(&refValue); known != refEntries_.end()) {
    node.refAddress = known->second->first;
    node.ref = known->second->second;
    return {};
  }
  const std::string* rewritten = compilation_.store.rewrittenRef(&refValue);
  Result<uri::Reference> parsed = uri::Reference::parse(rewritten ? *rewritten : refValue.string());
  if (!parsed.ok()) return parsed.error();
  const uri::Reference& ref = parsed.value();
  if (inNetworkDocument_ && ref.isFileScheme()) {
    return Status::failure("Reference " + ref.text() +
                           " is refused: a document fetched over the network may not refer to local files");
  }

  // Element references stay valid while the table grows during the
  // target's compilation; iterators would not.
  auto entry = compilation_.references.try_emplace(ref.text(), nullptr);
  refEntries_.emplace(&refValue, &*entry.first);
  std::string_view address = entry.first->first;
  const SchemaNode*& slot = entry.first->second;
  node.refAddress = address;
  if (!entry.second) {
    node.ref = slot;
    return {};
  }

  // The target enters the table before it is compiled, so a "$ref" back to
  // it from inside (recursion) finds it instead of compiling it again.
  targetIsNew = true;
  Result<StoredDocument> document = compilation_.store.documentFor(ref, loader_, /*isRoot=*/false);
  if (!document.ok()) return document.error();
  Draft draft = document.value().draft.value_or(node.draft);
  const json::Value& value = *document.value().value;
  if (!value.isObject() && !value.isBoolean()) return Status::failure(mustBeType("valid schema", "object"));

  ShareKey key{&value, draft};
  if (auto shared = settled_.find(key); shared != settled_.end()) {
    slot = shared->second;
    node.ref = slot;
    return {};
  }
  SchemaNode& target = compilation_.newNode("$ref", &node, draft);
  target.refAddress = address;
  slot = &target;
  node.ref = &target;
  if (inProgress_.contains(key)) {
    later_.push_back({&target, &value, document.value().fromNetwork});
    return {};
  }
  bool targetUnsettled = false;
  const bool referrerFromNetwork = inNetworkDocument_;
  inNetworkDocument_ = document.value().fromNetwork;
  const Status compiled = compile(target, value, targetUnsettled);
  inNetworkDocument_ = referrerFromNetwork;
  if (!compiled.ok()) return compiled;
  if (!targetUnsettled) settled_.emplace(key, &target);
  return {};
}

Status NodeCompiler::compile(SchemaNode& node, const json::Value& value, bool& unsettled) {
  if (Status s = countStep(); !s.ok()) return s;
  compilation_.setSource(node, value);
  // The value itself: a boolean (from draft 6 on) or an object.
  if (value.isBoolean() && isDraft6OrLater(node.draft)) {
    node.hasVerdict = true;
    node.verdict = value.boolean();
    return {};
  }
  if (!value.isObject()) return Status::failure(message("parse_error", {{"expected", "valid schema"}}));

  // Bookkeeping of the values on the call stack, undone on every way out.
  struct Enter {
    NodeCompiler& compiler;
    ShareKey key;
    Enter(NodeCompiler& c, ShareKey k) : compiler(c), key(k) {
      ++compiler.nesting_;
      ++compiler.inProgress_[key];
    }
    ~Enter() {
      --compiler.nesting_;
      if (auto it = compiler.inProgress_.find(key); --it->second == 0) compiler.inProgress_.erase(it);
    }
  } enter(*this, ShareKey{&value, node.draft});
  if (nesting_ > kMaxNesting) {
    return Status::failure("schema nested too deeply: more than " + std::to_string(kMaxNesting) +
                           " subschemas inside one another, counting those reached through $ref");
  }

  // The checks in their order; one Status for all keeps this frame small,
  // since it is on the stack once per level of the schema.
  static constexpr KeywordCheck kChecksBeforeRef[] = {
      &NodeCompiler::compileIdentifier,
      &NodeCompiler::compileDefinitions,
      &NodeCompiler::compileAnnotations,
  };
  static constexpr KeywordCheck kChecksAfterRef[] = {
      &NodeCompiler::compileType,
      &NodeCompiler::compileProperties,
      &NodeCompiler::compileAdditionalProperties,
      &NodeCompiler::compilePatternProperties,
      &NodeCompiler::compilePropertyNames,
      &NodeCompiler::compileDependencies,
      &NodeCompiler::compileItems,
      &NodeCompiler::compileAdditionalItems,
      &NodeCompiler::compileNumbers,
      &NodeCompiler::compileStrings,
      &NodeCompiler::compileObjectCounts,
      &NodeCompiler::compileArrayCounts,
      &NodeCompiler::compileContains,
      &NodeCompiler::compileConstAndEnum,
      &NodeCompiler::compileOneOf,
      &NodeCompiler::compileAnyOf,
      &NodeCompiler::compileAllOf,
      &NodeCompiler::compileNot,
      &NodeCompiler::compileConditions,
  };
  Status status;
  for (KeywordCheck check : kChecksBeforeRef) {
    if (status = (this->*check)(node, value, unsettled); !status.ok()) return status;
  }
  if (const json::Value* ref = value.find("$ref")) {
    if (!ref->isString()) return Status::failure(invalidType("string", "$ref"));
    bool targetIsNew = false;
    if (status = compileRef(node, *ref, targetIsNew); !status.ok()) return status;
    if (targetIsNew) {
      // The keywords beside this "$ref" go unexamined now, but would be
      // examined if this value were compiled again: never share it.
      if (hasKeywordAfterRef(value)) unsettled = true;
      return {};
    }
  }
  for (KeywordCheck check : kChecksAfterRef) {
    if (status = (this->*check)(node, value, unsettled); !status.ok()) return status;
  }
  return {};
}

}  // namespace internal

namespace {

// Compilation recurses a few frames per level of the schema, for up to
// kMaxNesting levels through "$ref" chains: far more than the 1 MiB that
// Windows gives a program's first thread or the 8 MiB usual on Linux. The
// stack is only reserved; pages are taken as the recursion reaches them.
constexpr size_t kCompileStackBytes = size_t{512} << 20;

Result<std::unique_ptr<CompiledSchema>> compileHere(std::string_view schemaSource,
                                                    const sources::SourceLoader& loader) {
  Result<uri::Reference> source = uri::Reference::parse(schemaSource);
  if (!source.ok()) return source.error();

  auto compilation = std::make_unique<internal::Compilation>();
  Result<StoredDocument> document = compilation->store.documentFor(source.value(), loader, /*isRoot=*/true);
  if (!document.ok()) return document.error();

  SchemaNode& root =
      compilation->newNode("(root)", nullptr, document.value().draft.value_or(Draft::kCombined));
  root.refAddress = compilation->keep(source.value().text());
  compilation->root_ = &root;

  internal::NodeCompiler compiler(*compilation, loader);
  if (Status s = compiler.compileRoot(root, *document.value().value, document.value().fromNetwork); !s.ok()) {
    return s.error();
  }
  return std::unique_ptr<CompiledSchema>(std::move(compilation));
}

}  // namespace

Result<std::unique_ptr<CompiledSchema>> compileSchema(std::string_view schemaSource,
                                                      const sources::SourceLoader& loader) {
  std::optional<Result<std::unique_ptr<CompiledSchema>>> compiled;
  auto work = [&] { compiled.emplace(compileHere(schemaSource, loader)); };
  // Without a thread of our own (address space exhausted), the work still
  // runs, on the caller's stack.
  if (!platform::runWithLargeStack(kCompileStackBytes, work)) work();
  return std::move(*compiled);
}

}  // namespace vmfv::compiler
