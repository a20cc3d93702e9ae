// Fuzz entry for schema compilation: the input is the schema file, and also
// the file "other.json" beside it, so that references between documents,
// identifiers and pointers all get exercised without any network. Besides
// "no crash, no hang", it checks that
//   - a failure is one non-empty line;
//   - compiling the same text twice gives the same outcome (no dependence
//     on addresses or hash order);
//   - every node reachable from the root is consistent: enumSet holds
//     exactly enumTexts, propertyIndex matches properties, a boolean node
//     has nothing else, list entries are never null.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/file_system.h"
#include "validation/compiler/compile.h"
#include "report/catalogue.h"
#include "validation/sources/http_client.h"
#include "validation/sources/loader.h"

namespace {

using vmfv::compiler::SchemaNode;

// Larger inputs only slow the search down.
constexpr size_t kMaxInput = 1 << 16;

void check(bool condition) {
  if (!condition) std::abort();
}

class InputFileSystem : public vmfv::FileSystem {
 public:
  explicit InputFileSystem(std::string_view input) : input_(input) {}
  vmfv::PathStyle pathStyle() const override { return vmfv::PathStyle::kPosix; }
  vmfv::Result<std::string> makeAbsolute(std::string_view path) const override { return std::string(path); }
  vmfv::Result<std::string> readFile(const std::string& path) const override {
    if (path == "/schemas/root.json" || path == "/schemas/other.json") return std::string(input_);
    return vmfv::Status::failure("open " + path + ": no such file or directory");
  }
  vmfv::Status createDirectories(const std::string&) const override { return vmfv::Status::failure("no"); }
  vmfv::Result<std::unique_ptr<vmfv::ReplacementFile>> replaceFile(const std::string&) const override {
    return vmfv::Status::failure("no");
  }

 private:
  std::string_view input_;
};

class NoNetwork : public vmfv::sources::HttpClient {
 public:
  vmfv::Result<vmfv::sources::HttpResponse> get(const std::string&) override {
    return vmfv::Status::failure("network disabled");
  }
};

void checkNode(const SchemaNode& node, std::vector<const SchemaNode*>& pending) {
  auto follow = [&pending](const SchemaNode* child) {
    if (child != nullptr) pending.push_back(child);
  };
  auto followAll = [&pending](const std::vector<const SchemaNode*>& list) {
    for (const SchemaNode* child : list) {
      check(child != nullptr);
      pending.push_back(child);
    }
  };
  if (node.hasVerdict) {
    check(node.ref == nullptr && !node.hasType && node.properties.empty() && node.anyOf.empty());
    return;
  }
  check(node.enumSet.size() == node.enumTexts.size());
  for (const std::string& text : node.enumTexts) check(node.enumSet.contains(text));
  check(node.propertyIndex.size() == node.properties.size());
  for (size_t i = 0; i < node.properties.size(); ++i) {
    check(node.findProperty(node.properties[i].name) == static_cast<int32_t>(i));
    check(node.properties[i].node != nullptr);
    pending.push_back(node.properties[i].node);
  }
  for (const auto& p : node.patternProperties) {
    check(p.regex != nullptr && p.node != nullptr);
    pending.push_back(p.node);
  }
  for (const auto& d : node.dependencies) {
    check((d.schema != nullptr) != !d.names.empty());
    follow(d.schema);
  }
  check(node.additionalItems.kind != vmfv::compiler::Additional::Kind::kSchema ||
        node.additionalItems.node != nullptr);
  check(node.additionalProperties.kind != vmfv::compiler::Additional::Kind::kSchema ||
        node.additionalProperties.node != nullptr);
  follow(node.ref);
  followAll(node.anyOf);
  followAll(node.oneOf);
  followAll(node.allOf);
  followAll(node.itemsList);
  for (const SchemaNode* n : {node.notSchema, node.ifSchema, node.thenSchema, node.elseSchema, node.contains,
                              node.propertyNames, node.items, node.additionalItems.node,
                              node.additionalProperties.node}) {
    follow(n);
  }
}

// The outcome as one text: the failure, or a walk of every reachable node.
std::string compileOnce(std::string_view input) {
  InputFileSystem fs(input);
  NoNetwork http;
  vmfv::sources::SourceLoader loader(fs, http, vmfv::report::httpBadStatusText);
  auto compiled = vmfv::compiler::compileSchema("file:///schemas/root.json", loader);
  if (!compiled.ok()) {
    check(!compiled.message().empty());
    check(compiled.message().find('\n') == std::string::npos);
    return "failure: " + compiled.message();
  }
  size_t reached = 0;
  std::unordered_set<const SchemaNode*> seen;
  std::vector<const SchemaNode*> pending{&compiled.value()->root()};
  while (!pending.empty()) {
    const SchemaNode* node = pending.back();
    pending.pop_back();
    if (!seen.insert(node).second) continue;
    ++reached;
    checkNode(*node, pending);
  }
  return "nodes: " + std::to_string(reached);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(compileOnce(input) == compileOnce(input));
  return 0;
}
