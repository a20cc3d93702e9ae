// The keyword checks of one schema object: each keyword that the node's
// draft knows is tested for its form and turned into the node's field.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "validation/compiler/draft.h"
#include "validation/compiler/internal/messages.h"
#include "validation/compiler/internal/node_compiler.h"
#include "validation/formats/format_check.h"
#include "validation/formats/regex.h"
#include "validation/json/canonical.h"
#include "validation/json/decimal.h"
#include "uri/reference.h"

namespace vmfv::compiler::internal {
namespace {

// In the order of TypeBit.
constexpr std::array<std::string_view, 7> kTypeNames = {"array",  "boolean", "integer", "number",
                                                        "null",   "object",  "string"};

// Must name every keyword that the checks from compileType() on read. If one were missing, a
// "$ref" holder with that keyword beside it would count as settled and be shared, and a fault that
// a second compilation would report could go unseen. "definitions", "title", "description" and the
// identifiers are left out on purpose, since their checks come earlier.
constexpr std::array<std::string_view, 33> kKeywordsAfterRef = {
    "type",          "properties",    "additionalProperties", "patternProperties", "propertyNames",
    "dependencies",  "items",         "additionalItems",      "multipleOf",        "minimum",
    "exclusiveMinimum", "maximum",    "exclusiveMaximum",     "minLength",         "maxLength",
    "pattern",       "format",        "minProperties",        "maxProperties",     "required",
    "minItems",      "maxItems",      "uniqueItems",          "contains",          "const",
    "enum",          "oneOf",         "anyOf",                "allOf",             "not",
    "if",            "then",          "else"};

// The result converts to a Status as well as to a Result, so checks of either return type can use
// it.
Failure failure(std::string text) { return Status::failure(std::move(text)); }

// An integer in a keyword is written with digits only (and an optional
// minus): 2.0 and 1e2 are whole but do not count, nor do values beyond the
// signed 64-bit range.
std::optional<int64_t> keywordInteger(const json::Value& value) {
  if (!value.isNumber()) return std::nullopt;
  std::string_view text = value.number();
  // Skips one leading minus, so that the loop below sees digits only.
  size_t first = !text.empty() && text.front() == '-' ? 1 : 0;
  if (first == text.size()) return std::nullopt;
  // Tested before the conversion because std::from_chars would read the "2" of "2.0" and stop
  // there without an error.
  for (size_t i = first; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  int64_t result = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  // Catches the overflow: 9223372036854775808 is all digits but one above the largest int64_t, so
  // it gives nullopt and is reported like a value that is no integer.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return result;
}

// A whole number of at least 0 ("minLength", "maxItems", ...).
Status compileCount(const json::Value& object, std::string_view keyword, std::optional<uint64_t>& out) {
  // A missing keyword leaves `out` empty, which is how the node tells "no limit" from a limit of
  // 0.
  const json::Value* value = object.find(keyword);
  if (value == nullptr) return {};
  std::optional<int64_t> n = keywordInteger(*value);
  if (!n) return failure(message("must_be_an", {{"x", keyword}, {"y", "integer"}}));
  // The form is tested before the sign, so -1 gets this message while -1.0 is already refused
  // above as no integer. "-0" converts to 0 and passes.
  if (*n < 0) return failure(message("must_be_gte_zero", {{"key", keyword}}));
  out = static_cast<uint64_t>(*n);
  return {};
}

// The first number inside `value` that no double can hold, or nullptr.
const json::Value* findOversizedNumber(const json::Value& value) {
  // Walks with a stack of its own instead of recursion, so a deeply nested value costs heap memory
  // and not call depth.
  std::vector<const json::Value*> pending{&value};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    if (v->isNumber()) {
      if (!json::Decimal::parse(v->number()).toDouble()) return v;
    } else if (v->isArray()) {
      auto elements = v->elements();
      // Pushed from last to first, so that the first element is popped first and the search runs
      // in document order: in [1e400, 1e500] the number found is 1e400.
      for (size_t i = elements.size(); i-- > 0;) pending.push_back(&elements[i]);
    } else if (v->isObject()) {
      auto members = v->members();
      for (size_t i = members.size(); i-- > 0;) pending.push_back(&members[i].value);
    }
  }
  return nullptr;
}

// "const" and "enum" values compare as canonical texts, which take numbers
// through doubles; a number beyond the double range has no such text.
Result<std::string> canonicalText(const json::Value& value, std::string_view keyword) {
  Result<std::string> text = json::canonicalJsonText(value);
  if (text.ok()) return text;
  const json::Value* number = findOversizedNumber(value);
  // The text failed for some reason other than an oversized number, so that failure is passed on
  // unchanged.
  if (number == nullptr) return text;
  return failure(std::string(keyword) + " value " + std::string(number->number()) +
                 " does not fit in float64");
}

// "exclusiveMinimum" beside "minimum", "exclusiveMaximum" beside "maximum".
// Draft 4 has a boolean that turns the inclusive bound exclusive; drafts 6
// and 7 have a bound of its own; the combined draft takes either form.
Status compileExclusiveBound(const json::Value& object, Draft draft, std::string_view keyword,
                             std::string_view boundKeyword, std::optional<json::Decimal>& inclusive,
                             std::optional<json::Decimal>& exclusive) {
  // `inclusive` must already hold the bound read from `boundKeyword`: the boolean form works on
  // it, and finding it empty is a fault. The caller therefore runs compileBound() first.
  const json::Value* value = object.find(keyword);
  if (value == nullptr) return {};
  bool takesBoolean = draft == Draft::kDraft4 || draft == Draft::kCombined;
  bool takesNumber = draft != Draft::kDraft4;
  if (value->isBoolean() && takesBoolean) {
    if (!inclusive) return failure(message("cannot_be_used_without", {{"x", keyword}, {"y", boundKeyword}}));
    if (value->boolean()) {
      // With "minimum": 5 and "exclusiveMinimum": true, the 5 moves to `exclusive` and `inclusive`
      // ends up empty, so just one bound applies. The reset is needed because an optional that was
      // moved from still counts as holding a value. With false, the inclusive bound stays as it
      // is.
      exclusive = std::move(inclusive);
      inclusive.reset();
    }
    return {};
  }
  if (value->isNumber() && takesNumber) {
    // The number form stands by itself: it needs no inclusive bound and leaves one that is there
    // in place, so both can be set.
    exclusive = json::Decimal::parse(value->number());
    return {};
  }
  // Names the forms this draft takes: "boolean" for draft 4, "number" for drafts 6 and 7,
  // "boolean/number" for the combined draft. A boolean under draft 7 or a number under draft 4
  // ends here too.
  std::string_view expected = takesBoolean && takesNumber ? "boolean/number" : takesBoolean ? "boolean" : "number";
  return failure(invalidType(expected, keyword));
}

// Reads "minimum" or "maximum". `out` stays empty when the keyword is missing, which
// compileExclusiveBound() relies on to notice a boolean without its bound.
Status compileBound(const json::Value& object, std::string_view keyword, std::optional<json::Decimal>& out) {
  const json::Value* value = object.find(keyword);
  if (value == nullptr) return {};
  if (!value->isNumber()) return failure(message("must_be_a", {{"x", keyword}, {"y", "number"}}));
  out = json::Decimal::parse(value->number());
  return {};
}

}  // namespace

// `object` must be a JSON object. The draft is not asked: "if" counts in a draft 4 schema too,
// although compileConditions() ignores it there. That errs on the side of not sharing a node,
// which costs a compilation but loses no fault.
bool hasKeywordAfterRef(const json::Value& object) {
  for (const json::Member& member : object.members()) {
    for (std::string_view keyword : kKeywordsAfterRef) {
      if (member.name == keyword) return true;
    }
  }
  return false;
}

// Stores nothing in the node; `node` is needed only for its draft, which decides the spelling of
// the keyword.
Status NodeCompiler::compileIdentifier(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  std::string_view keyword;
  switch (node.draft) {
    case Draft::kDraft4: keyword = "id"; break;
    case Draft::kDraft6:
    case Draft::kDraft7: keyword = "$id"; break;
    // When a combined-draft schema has both spellings, "id" is the one that is checked.
    case Draft::kCombined: keyword = object.find("id") ? "id" : "$id"; break;
  }
  const json::Value* id = object.find(keyword);
  if (id == nullptr) return {};
  if (!id->isString()) return failure(invalidType("string", keyword));
  // Its effect on references was had by the identifier pass; only the form
  // is checked here.
  Result<uri::Reference> parsed = uri::Reference::parse(id->string());
  return parsed.status();
}

// The child nodes are not linked from this node; compiling them is what counts. `unsettled` is
// handed through, so a definition that cannot be shared makes the schema around it unshareable
// too.
Status NodeCompiler::compileDefinitions(SchemaNode& node, const json::Value& object, bool& unsettled) {
  const json::Value* value = object.find("definitions");
  if (value == nullptr) return {};
  if (!value->isObject()) return failure(invalidType("array of schemas", "definitions"));
  // Compiled at once, so that a fault in a definition nothing refers to is
  // still reported; validation reaches definitions only through "$ref".
  for (const json::Member& member : value->members()) {
    // Tested here so that the fault names "definitions"; otherwise the check of the value itself
    // would report it.
    if (!member.value.isObject() && !member.value.isBoolean()) {
      return failure(invalidType("array of schemas", "definitions"));
    }
    Result<const SchemaNode*> child = compileChild(member.value, "definitions", node, unsettled);
    if (!child.ok()) return child.error();
  }
  return {};
}

// Only the form is checked; neither text is kept in the node.
Status NodeCompiler::compileAnnotations(SchemaNode& /*node*/, const json::Value& object, bool& /*unsettled*/) {
  for (std::string_view keyword : {"title", "description"}) {
    const json::Value* value = object.find(keyword);
    if (value != nullptr && !value->isString()) return failure(invalidType("string", keyword));
  }
  return {};
}

// Takes one name or an array of names and gives the node two views of them: a bit mask, and a text
// listing the names in the order the schema wrote them. The node's fields are set only after all
// names have passed.
Status NodeCompiler::compileType(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  const json::Value* found = object.find("type");
  if (found == nullptr) return {};
  const json::Value& value = *found;
  std::vector<std::string_view> names;
  uint8_t mask = 0;
  auto addName = [&](std::string_view name) -> Status {
    // The position in kTypeNames is the bit number, so that table and TypeBit must keep the same
    // order.
    size_t index = 0;
    while (index < kTypeNames.size() && kTypeNames[index] != name) ++index;
    if (index == kTypeNames.size()) {
      // The message shows the unknown name between slashes: "text" is given as /text/.
      std::string given(1, '/');
      given.append(name).push_back('/');
      return failure(message("not_a_valid_type", {{"given", std::string_view(given)},
                                                  {"expected", report::TextList{kTypeNames}}}));
    }
    auto bit = static_cast<uint8_t>(1u << index);
    // A bit already set means that the name came before. For ["string", "null"] the bits are 1 <<
    // 6 and 1 << 4, so the mask grows from 0 to 64 and then to 80; a second "null" would stop
    // here.
    if (mask & bit) return failure(message("duplicated", {{"type", name}}));
    mask |= bit;
    names.push_back(kTypeNames[index]);
    return {};
  };

  if (value.isString()) {
    if (Status s = addName(value.string()); !s.ok()) return s;
  } else if (value.isArray()) {
    for (const json::Value& element : value.elements()) {
      if (!element.isString()) return failure(invalidType("string/array of strings", "type"));
      if (Status s = addName(element.string()); !s.ok()) return s;
    }
  } else {
    return failure(invalidType("string/array of strings", "type"));
  }

  node.hasType = true;
  node.typeMask = mask;
  std::string& text = node.typeListText;
  // One name stands bare, even when it was written as an array of one; otherwise the names are
  // bracketed and joined without spaces: ["string", "null"] gives [string,null].
  if (names.size() == 1) {
    text.assign(names.front());
  } else {
    text.push_back('[');
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text.push_back(',');
      text.append(names[i]);
    }
    text.push_back(']');
  }
  return {};
}

// Keeps the properties twice: `properties` holds them in document order, and `propertyIndex` leads
// from a name to its place in that list.
Status NodeCompiler::compileProperties(SchemaNode& node, const json::Value& object, bool& unsettled) {
  const json::Value* value = object.find("properties");
  if (value == nullptr) return {};
  if (!value->isObject()) return failure(mustBeType("properties", "object"));
  auto members = value->members();
  node.properties.reserve(members.size());
  node.propertyIndex.reserve(members.size());
  for (const json::Member& member : members) {
    // The value is not tested here: the check of the value itself decides whether it is a schema.
    // The member name becomes the name of the child node.
    Result<const SchemaNode*> child = compileChild(member.value, member.name, node, unsettled);
    if (!child.ok()) return child.error();
    // Must come before the push_back: the size at this point is the place the new entry is about
    // to take, so the third member gets index 2.
    node.propertyIndex.emplace(member.name, static_cast<uint32_t>(node.properties.size()));
    node.properties.push_back({member.name, child.value()});
  }
  return {};
}

Status NodeCompiler::compileAdditionalProperties(SchemaNode& node, const json::Value& object, bool& unsettled) {
  return compileAdditional(node, object, "additionalProperties", node.additionalProperties, unsettled);
}

Status NodeCompiler::compileAdditionalItems(SchemaNode& node, const json::Value& object, bool& unsettled) {
  return compileAdditional(node, object, "additionalItems", node.additionalItems, unsettled);
}

// Shared by "additionalProperties" and "additionalItems". When the keyword is missing, `out` keeps
// its initial state, so the node can tell that apart from a written true or false.
Status NodeCompiler::compileAdditional(SchemaNode& node, const json::Value& object, std::string_view keyword,
                                       Additional& out, bool& unsettled) {
  const json::Value* found = object.find(keyword);
  if (found == nullptr) return {};
  const json::Value& value = *found;
  // A boolean is a value of its own here, in every draft.
  if (value.isBoolean()) {
    // A boolean is kept as a kind and gets no child node, unlike in the other schema keywords,
    // where true and false are compiled as schemas.
    out.kind = value.boolean() ? Additional::Kind::kTrue : Additional::Kind::kFalse;
    return {};
  }
  if (!value.isObject()) return failure(invalidType("boolean/valid schema", keyword));
  Result<const SchemaNode*> child = compileChild(value, keyword, node, unsettled);
  if (!child.ok()) return child.error();
  // Set only once the child has compiled, so that kSchema always comes with a node.
  out.kind = Additional::Kind::kSchema;
  out.node = child.value();
  return {};
}

// Each member name is a regular expression and each member value is the schema that goes with it.
Status NodeCompiler::compilePatternProperties(SchemaNode& node, const json::Value& object, bool& unsettled) {
  const json::Value* value = object.find("patternProperties");
  if (value == nullptr) return {};
  if (!value->isObject()) return failure(invalidType("valid schema", "patternProperties"));
  auto members = value->members();
  node.patternProperties.reserve(members.size());
  for (const json::Member& member : members) {
    // The expression is compiled before the value, so when both are faulty the expression is the
    // one reported. The compiled form is kept in the node, next to its schema.
    Result<std::unique_ptr<formats::Regex>> regex = formats::Regex::compile(member.name);
    if (!regex.ok()) return failure(message("regex_pattern", {{"pattern", member.name}}));
    Result<const SchemaNode*> child = compileChild(member.value, member.name, node, unsettled);
    if (!child.ok()) return child.error();
    node.patternProperties.push_back({std::move(regex).value(), child.value()});
  }
  return {};
}

Status NodeCompiler::compilePropertyNames(SchemaNode& node, const json::Value& object, bool& unsettled) {
  // Under draft 4 the keyword is unknown, so it is skipped without a look at its form; even
  // "propertyNames": 3 is no fault there.
  if (!isDraft6OrLater(node.draft)) return {};
  const json::Value* value = object.find("propertyNames");
  if (value == nullptr) return {};
  Result<const SchemaNode*> child = compileSchemaChild(*value, "propertyNames", node, unsettled);
  if (!child.ok()) return child.error();
  // A null child without a failure means that the value was neither an object nor a boolean.
  if (child.value() == nullptr) return failure(invalidType("valid schema", "propertyNames"));
  node.propertyNames = child.value();
  return {};
}

// A member takes one of two forms: a schema, or a list of property names. Each entry has room for
// both, and a null node marks the list form.
Status NodeCompiler::compileDependencies(SchemaNode& node, const json::Value& object, bool& unsettled) {
  const json::Value* value = object.find("dependencies");
  if (value == nullptr) return {};
  if (!value->isObject()) return failure(mustBeType("dependencies", "object"));
  for (const json::Member& member : value->members()) {
    if (member.value.isObject() || member.value.isBoolean()) {
      Result<const SchemaNode*> child = compileChild(member.value, member.name, node, unsettled);
      if (!child.ok()) return child.error();
      // The schema form leaves the name list empty; the node is what counts.
      node.dependencies.push_back({member.name, {}, child.value()});
    } else if (member.value.isArray()) {
      std::vector<std::string_view> names;
      names.reserve(member.value.size());
      for (const json::Value& element : member.value.elements()) {
        if (!element.isString()) return failure(mustBeType("dependency", "schema or array of strings"));
        names.push_back(element.string());
      }
      // An empty list requires nothing, so it gets no entry: {"a": [], "b": ["c"]} leaves one
      // dependency, that of "b".
      if (!names.empty()) node.dependencies.push_back({member.name, std::move(names), nullptr});
    } else {
      return failure(mustBeType("dependency", "schema or array of strings"));
    }
  }
  return {};
}

// Takes a single schema, kept in `items`, or an array of schemas by position, kept in `itemsList`.
Status NodeCompiler::compileItems(SchemaNode& node, const json::Value& object, bool& unsettled) {
  const json::Value* found = object.find("items");
  if (found == nullptr) return {};
  const json::Value& value = *found;
  if (value.isArray()) {
    // Set before the elements are read and also for an empty array, which would otherwise look the
    // same as a missing "items".
    node.itemsIsList = true;
    node.itemsList.reserve(value.size());
    for (const json::Value& element : value.elements()) {
      // Elements are tested here, and not left to their own check, so that the fault names
      // "items".
      if (!element.isObject() && !element.isBoolean()) {
        return failure(invalidType("valid schema/array of schemas", "items"));
      }
      Result<const SchemaNode*> child = compileChild(element, "items", node, unsettled);
      if (!child.ok()) return child.error();
      node.itemsList.push_back(child.value());
    }
    return {};
  }
  if (!value.isObject() && !value.isBoolean()) {
    return failure(invalidType("valid schema/array of schemas", "items"));
  }
  Result<const SchemaNode*> child = compileChild(value, "items", node, unsettled);
  if (!child.ok()) return child.error();
  node.items = child.value();
  return {};
}

// The order within each pair matters: the inclusive bound has to be read before its exclusive
// partner, which may take it over. "minimum" and its partner are finished before "maximum" is
// looked at, so with faults in both the lower bound is reported.
Status NodeCompiler::compileNumbers(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  if (const json::Value* value = object.find("multipleOf")) {
    if (!value->isNumber()) return failure(invalidType("number", "multipleOf"));
    json::Decimal divisor = json::Decimal::parse(value->number());
    // Refuses 0 and every negative number; a fraction such as 0.01 passes.
    if (divisor.isZero() || divisor.isNegative()) {
      return failure(message("greater_than_zero", {{"number", "multipleOf"}}));
    }
    node.multipleOf = std::move(divisor);
  }
  if (Status s = compileBound(object, "minimum", node.minimum); !s.ok()) return s;
  Status s = compileExclusiveBound(object, node.draft, "exclusiveMinimum", "minimum", node.minimum,
                                   node.exclusiveMinimum);
  if (!s.ok()) return s;
  // Reuses `s` from the minimum pair, which is known to be ok here.
  if (s = compileBound(object, "maximum", node.maximum); !s.ok()) return s;
  return compileExclusiveBound(object, node.draft, "exclusiveMaximum", "maximum", node.maximum,
                               node.exclusiveMaximum);
}

// Checks the two lengths, "pattern" and "format" in this order; the first fault ends the check.
Status NodeCompiler::compileStrings(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  if (Status s = compileCount(object, "minLength", node.minLength); !s.ok()) return s;
  if (Status s = compileCount(object, "maxLength", node.maxLength); !s.ok()) return s;
  // Compared only when both are given, and equal lengths are fine: 3 and 3 ask for exactly three,
  // while 4 and 3 could not be met by any string.
  if (node.minLength && node.maxLength && *node.minLength > *node.maxLength) {
    return failure(message("cannot_be_gt", {{"x", "minLength"}, {"y", "maxLength"}}));
  }
  if (const json::Value* value = object.find("pattern")) {
    if (!value->isString()) return failure(message("must_be_a", {{"x", "pattern"}, {"y", "string"}}));
    Result<std::unique_ptr<formats::Regex>> regex = formats::Regex::compile(value->string());
    // The message names the keyword but not the expression, unlike the one for
    // "patternProperties", which shows the pattern.
    if (!regex.ok()) return failure(message("must_be_valid_regex", {{"key", "pattern"}}));
    node.pattern = std::move(regex).value();
  }
  if (const json::Value* value = object.find("format")) {
    if (!value->isString()) return failure(mustBeType("format", "string"));
    // Set together with the name, whatever findFormat() returns for it. An unknown name is
    // therefore not reported here, and the node still shows that a format was asked for.
    node.hasFormat = true;
    node.formatName = value->string();
    node.format = formats::findFormat(node.formatName);
  }
  return {};
}

// Covers the two member counts and "required".
Status NodeCompiler::compileObjectCounts(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  if (Status s = compileCount(object, "minProperties", node.minProperties); !s.ok()) return s;
  if (Status s = compileCount(object, "maxProperties", node.maxProperties); !s.ok()) return s;
  // As with the string lengths, this applies only when both counts are given, and equal counts
  // pass.
  if (node.minProperties && node.maxProperties && *node.minProperties > *node.maxProperties) {
    return failure(message("key_cannot_be_greater_than", {{"key", "minProperties"}, {"y", "maxProperties"}}));
  }
  const json::Value* required = object.find("required");
  if (required == nullptr) return {};
  if (!required->isArray()) return failure(message("must_be_an", {{"x", "required"}, {"y", "array"}}));
  // Serves only to find repeated names; `node.required` keeps them in the order of the schema.
  // Both hold views into the document's strings, which the compiled schema keeps alive.
  std::unordered_set<std::string_view> seen;
  node.required.reserve(required->size());
  for (const json::Value& element : required->elements()) {
    // The type is tested before the string is read, element by element: in ["a", "a", 3] the
    // repeated "a" is reported, not the 3.
    if (!element.isString()) return failure(message("key_items_must_be_type", {{"key", "required"}, {"type", "string"}}));
    if (!seen.insert(element.string()).second) return failure(message("key_items_must_be_unique", {{"key", "required"}}));
    node.required.push_back(element.string());
  }
  return {};
}

// Reads the two item counts and "uniqueItems"; each is independent of the others.
Status NodeCompiler::compileArrayCounts(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  // Unlike the length and member counts, minItems above maxItems is allowed.
  if (Status s = compileCount(object, "minItems", node.minItems); !s.ok()) return s;
  if (Status s = compileCount(object, "maxItems", node.maxItems); !s.ok()) return s;
  if (const json::Value* value = object.find("uniqueItems")) {
    if (!value->isBoolean()) return failure(message("must_be_a", {{"x", "uniqueItems"}, {"y", "boolean"}}));
    // A written false gives the node the same value as the keyword's explicit absence of a demand:
    // nothing more is recorded than the boolean.
    node.uniqueItems = value->boolean();
  }
  return {};
}

// Known from draft 6 on; under draft 4 it is skipped whatever its value.
Status NodeCompiler::compileContains(SchemaNode& node, const json::Value& object, bool& unsettled) {
  if (!isDraft6OrLater(node.draft)) return {};
  const json::Value* value = object.find("contains");
  if (value == nullptr) return {};
  // Any value: the check of the value itself decides whether it is a schema.
  Result<const SchemaNode*> child = compileChild(*value, "contains", node, unsettled);
  if (!child.ok()) return child.error();
  node.contains = child.value();
  return {};
}

// Turns the allowed values into canonical texts once, so that a later comparison is one of strings
// and not of value trees.
Status NodeCompiler::compileConstAndEnum(SchemaNode& node, const json::Value& object, bool& /*unsettled*/) {
  // Only "const" depends on the draft; "enum" is read in every draft, so the code below stands
  // outside this test.
  if (isDraft6OrLater(node.draft)) {
    if (const json::Value* value = object.find("const")) {
      Result<std::string> text = canonicalText(*value, "const");
      if (!text.ok()) return text.error();
      node.constText = std::move(text).value();
    }
  }
  const json::Value* value = object.find("enum");
  if (value == nullptr) return {};
  if (!value->isArray()) return failure(message("must_be_an", {{"x", "enum"}, {"y", "array"}}));
  auto elements = value->elements();
  // Reserved in full: enumSet views the strings where they stand.
  node.enumTexts.reserve(elements.size());
  node.enumSet.reserve(elements.size());
  for (const json::Value& element : elements) {
    Result<std::string> text = canonicalText(element, "enum");
    if (!text.ok()) return text.error();
    node.enumTexts.push_back(std::move(text).value());
    // The set holds a view of the string just stored, not a copy. Equality is that of the
    // canonical texts: since numbers go through doubles, [1, 1.0] has a repeated value and fails.
    if (!node.enumSet.insert(node.enumTexts.back()).second) {
      return failure(message("key_items_must_be_unique", {{"key", "enum"}}));
    }
  }
  return {};
}

Status NodeCompiler::compileOneOf(SchemaNode& node, const json::Value& object, bool& unsettled) {
  return compileSchemaList(node, object, "oneOf", node.oneOf, unsettled);
}

Status NodeCompiler::compileAnyOf(SchemaNode& node, const json::Value& object, bool& unsettled) {
  return compileSchemaList(node, object, "anyOf", node.anyOf, unsettled);
}

Status NodeCompiler::compileAllOf(SchemaNode& node, const json::Value& object, bool& unsettled) {
  return compileSchemaList(node, object, "allOf", node.allOf, unsettled);
}

Status NodeCompiler::compileNot(SchemaNode& node, const json::Value& object, bool& unsettled) {
  return compileSingle(node, object, "not", node.notSchema, unsettled);
}

// Draft 7 and the combined draft know these keywords; in drafts 4 and 6 all three are skipped
// unchecked. "then" and "else" are compiled even without an "if", so that faults inside them are
// still reported.
Status NodeCompiler::compileConditions(SchemaNode& node, const json::Value& object, bool& unsettled) {
  if (!isDraft7OrLater(node.draft)) return {};
  if (Status s = compileSingle(node, object, "if", node.ifSchema, unsettled); !s.ok()) return s;
  if (Status s = compileSingle(node, object, "then", node.thenSchema, unsettled); !s.ok()) return s;
  return compileSingle(node, object, "else", node.elseSchema, unsettled);
}

// Shared by "oneOf", "anyOf" and "allOf". The nodes are listed in the order of the array.
Status NodeCompiler::compileSchemaList(SchemaNode& node, const json::Value& object, std::string_view keyword,
                                       std::vector<const SchemaNode*>& out, bool& unsettled) {
  const json::Value* value = object.find(keyword);
  if (value == nullptr) return {};
  if (!value->isArray()) return failure(message("must_be_an", {{"x", keyword}, {"y", "array"}}));
  out.reserve(value->size());
  for (const json::Value& element : value->elements()) {
    // An element of any type is passed on, and its own check decides whether it is a schema. Every
    // child gets the keyword as its name, whatever its position.
    Result<const SchemaNode*> child = compileChild(element, keyword, node, unsettled);
    if (!child.ok()) return child.error();
    out.push_back(child.value());
  }
  return {};
}

// Shared by "not", "if", "then" and "else". `out` is assigned only on success and stays as it was
// when the keyword is missing.
Status NodeCompiler::compileSingle(SchemaNode& node, const json::Value& object, std::string_view keyword,
                                   const SchemaNode*& out, bool& unsettled) {
  const json::Value* value = object.find(keyword);
  if (value == nullptr) return {};
  Result<const SchemaNode*> child = compileSchemaChild(*value, keyword, node, unsettled);
  if (!child.ok()) return child.error();
  // compileSchemaChild() gives a null node for a value that is neither an object nor a boolean,
  // which leaves it to this line to report the fault under the keyword's own name.
  if (child.value() == nullptr) return failure(message("must_be_an", {{"x", keyword}, {"y", "object"}}));
  out = child.value();
  return {};
}

}  // namespace vmfv::compiler::internal
