// The compiled form of one schema: what validation reads, in the form it
// needs it (bounds as exact decimals, patterns compiled, const and enum as
// canonical texts, declared members findable without a linear scan).
//
// Nodes are owned by a CompiledSchema and may be shared and cyclic: every
// "$ref" with the same text resolves to one node, which may be its own
// descendant (recursive schemas).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "validation/formats/format_check.h"
#include "validation/formats/regex.h"
#include "validation/json/decimal.h"

namespace vmfv::compiler {

// Ranked in this order; the combined draft (no known "$schema") ranks above
// draft 7 and accepts the keywords and value forms of all three.
enum class Draft : uint8_t { kDraft4, kDraft6, kDraft7, kCombined };

// Bit per type name, in the order array, boolean, integer, number, null,
// object, string.
enum TypeBit : uint8_t {
  kTypeArray = 1 << 0, kTypeBoolean = 1 << 1, kTypeInteger = 1 << 2, kTypeNumber = 1 << 3,
  kTypeNull = 1 << 4, kTypeObject = 1 << 5, kTypeString = 1 << 6,
};

struct SchemaNode;

// "additionalItems" and "additionalProperties": absent, a boolean, or a node.
struct Additional {
  enum class Kind : uint8_t { kAbsent, kTrue, kFalse, kSchema };
  Kind kind = Kind::kAbsent;
  const SchemaNode* node = nullptr;
};

struct Dependency {
  std::string_view member;             // the member whose presence triggers it
  std::vector<std::string_view> names; // a list of names, or
  const SchemaNode* schema = nullptr;  // a schema
};

struct PatternProperty {
  std::unique_ptr<formats::Regex> regex;
  const SchemaNode* node = nullptr;
};

struct DeclaredProperty {
  std::string_view name;
  const SchemaNode* node = nullptr;
};

struct SchemaNode {
  // Dense number among the nodes of one compiled schema (0 .. nodeCount()-1),
  // so that a walk can keep what it derives per node in a plain array.
  uint32_t id = 0;

  // Identity, for messages about the schema itself (never for violations).
  std::string_view name;             // "(root)", a member name, or a keyword
  const SchemaNode* parent = nullptr;
  Draft draft = Draft::kCombined;

  // A boolean schema: nothing else is set.
  bool hasVerdict = false;
  bool verdict = false;

  // "$ref": validation goes there and looks at nothing else.
  const SchemaNode* ref = nullptr;
  // For messages: the absolute text of this node's "$ref"; for a "$ref"
  // target, the reference it was first reached through; for the root, the
  // schema source. Empty otherwise.
  std::string_view refAddress;

  // "type": mask of TypeBit, and the type list text ("string" or
  // "[string,null]") for messages. hasType with mask 0 is an empty list.
  bool hasType = false;
  uint8_t typeMask = 0;
  std::string typeListText;

  std::vector<const SchemaNode*> anyOf, oneOf, allOf;
  const SchemaNode* notSchema = nullptr;
  const SchemaNode* ifSchema = nullptr;
  const SchemaNode* thenSchema = nullptr;
  const SchemaNode* elseSchema = nullptr;
  std::vector<Dependency> dependencies;  // schema order; empty name lists dropped

  std::optional<std::string> constText;  // canonical JSON text
  std::vector<std::string> enumTexts;    // canonical JSON texts, schema order
  std::unordered_set<std::string_view> enumSet;  // the same texts, for large enums

  // Number checks.
  std::optional<json::Decimal> multipleOf, maximum, exclusiveMaximum, minimum, exclusiveMinimum;

  // String checks.
  std::optional<uint64_t> minLength, maxLength;
  std::unique_ptr<formats::Regex> pattern;
  bool hasFormat = false;
  std::string_view formatName;
  std::optional<formats::Format> format;  // nullopt: a name outside the table (accepts all)

  // Array checks.
  const SchemaNode* items = nullptr;              // one node for all elements, or
  std::vector<const SchemaNode*> itemsList;       // positional nodes
  bool itemsIsList = false;
  Additional additionalItems;
  std::optional<uint64_t> minItems, maxItems;
  bool uniqueItems = false;
  const SchemaNode* contains = nullptr;

  // Object checks.
  std::optional<uint64_t> minProperties, maxProperties;
  std::vector<std::string_view> required;         // schema order
  std::vector<DeclaredProperty> properties;       // schema order
  std::unordered_map<std::string_view, uint32_t> propertyIndex;  // name -> index in properties
  std::vector<PatternProperty> patternProperties;
  Additional additionalProperties;
  const SchemaNode* propertyNames = nullptr;

  // Index of a declared member, or -1.
  int32_t findProperty(std::string_view member) const {
    auto it = propertyIndex.find(member);
    return it == propertyIndex.end() ? -1 : static_cast<int32_t>(it->second);
  }
};

}  // namespace vmfv::compiler
