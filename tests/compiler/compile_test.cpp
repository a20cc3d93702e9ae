// What compilation puts into the nodes, how references are shared and
// resolved, and which documents are loaded.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/compile_test_support.h"
#include "support/file_system.h"
#include "testrun/files.h"
#include "validation/json/decimal.h"
#include "report/catalogue.h"
#include "uri/file_url.h"

namespace vmfv::compiler {
namespace {

using fixtures::FakeHttpClient;
using fixtures::Harness;
using fixtures::MemoryFileSystem;

// The nodes belong to the CompiledSchema inside the result, so the returned reference is valid
// only while the caller keeps that result; the non-const reference parameter stops a temporary
// from being passed. EXPECT is used because ASSERT needs a function that returns void.
const SchemaNode& compiledRoot(Result<std::unique_ptr<CompiledSchema>>& compiled) {
  EXPECT_TRUE(compiled.ok()) << compiled.message();
  return compiled.value()->root();
}

// findProperty gives a negative index for an unknown name. It becomes a null pointer here, which a
// test can assert on before it reads the node.
const SchemaNode* property(const SchemaNode& node, std::string_view name) {
  int32_t index = node.findProperty(name);
  return index < 0 ? nullptr : node.properties[static_cast<size_t>(index)].node;
}

// Shows a missing bound as "absent", so that it cannot be confused with a bound of 0. The number
// comes in a normalised form: 1e6 reads "1e+06".
std::string decimalText(const std::optional<json::Decimal>& d) { return d ? d->boundText() : "absent"; }

// The schema names no "$schema", so the combined draft applies and keywords that came in with
// different drafts can stand side by side in it.
TEST(Compile, FillsTheNodeFromEveryKeyword) {
  Harness harness;
  auto compiled = harness.compile(R"({
    "type": ["object", "null"],
    "properties": {"zeta": {"type": "string", "minLength": 1, "maxLength": 8, "pattern": "^z",
                            "format": "email"},
                   "alpha": {"type": "integer", "format": "phone", "multipleOf": 0.5, "maximum": 1e6},
                   "list": {"items": [{}, true], "additionalItems": false, "minItems": 1, "maxItems": 3,
                            "uniqueItems": true, "contains": {"const": 1}},
                   "each": {"items": {"type": "number"}, "additionalItems": {"type": "string"}}},
    "required": ["zeta", "alpha"],
    "additionalProperties": {"type": "boolean"},
    "patternProperties": {"^x-": {"type": "string"}},
    "propertyNames": {"maxLength": 10},
    "dependencies": {"zeta": ["alpha"], "alpha": {"required": ["list"]}, "none": []},
    "minProperties": 1, "maxProperties": 9,
    "enum": [{"b": 1, "a": "<&>"}, [2.50, null]],
    "const": 1.0,
    "anyOf": [{}, {}], "oneOf": [true], "allOf": [{}],
    "not": {"type": "string"},
    "if": {"required": ["a"]}, "then": true, "else": false
  })");
  const SchemaNode& root = compiledRoot(compiled);
  EXPECT_EQ(root.name, "(root)");
  EXPECT_EQ(root.parent, nullptr);
  EXPECT_EQ(root.draft, Draft::kCombined);
  EXPECT_TRUE(root.hasType);
  EXPECT_EQ(root.typeMask, kTypeObject | kTypeNull);
  // A list of types is given in the schema's order, in brackets and without spaces; the single
  // type of "zeta" below stays bare.
  EXPECT_EQ(root.typeListText, "[object,null]");

  // Declared members in schema order, findable by name.
  ASSERT_EQ(root.properties.size(), 4u);
  // The schema's names are not in alphabetical order, so keeping them sorted would fail here.
  EXPECT_EQ(root.properties[0].name, "zeta");
  EXPECT_EQ(root.properties[1].name, "alpha");
  EXPECT_EQ(root.properties[2].name, "list");
  EXPECT_EQ(root.findProperty("list"), 2);
  EXPECT_EQ(root.findProperty("missing"), -1);

  const SchemaNode* zeta = property(root, "zeta");
  ASSERT_NE(zeta, nullptr);
  EXPECT_EQ(zeta->name, "zeta");
  EXPECT_EQ(zeta->parent, &root);
  EXPECT_EQ(zeta->typeListText, "string");
  EXPECT_EQ(zeta->minLength, 1u);
  EXPECT_EQ(zeta->maxLength, 8u);
  ASSERT_NE(zeta->pattern, nullptr);
  EXPECT_EQ(zeta->pattern->source(), "^z");
  EXPECT_TRUE(zeta->hasFormat);
  EXPECT_EQ(zeta->format, formats::Format::kEmail);

  const SchemaNode* alpha = property(root, "alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->typeMask, kTypeInteger);
  EXPECT_TRUE(alpha->hasFormat);
  EXPECT_EQ(alpha->formatName, "phone");
  EXPECT_FALSE(alpha->format.has_value());  // unknown names accept every value
  EXPECT_EQ(decimalText(alpha->multipleOf), "0.5");
  EXPECT_EQ(decimalText(alpha->maximum), "1e+06");

  const SchemaNode* list = property(root, "list");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->itemsIsList);
  ASSERT_EQ(list->itemsList.size(), 2u);
  // A boolean subschema is a node too: hasVerdict marks it, and verdict holds the boolean. The
  // "else": false at the end of this test is the opposite value.
  EXPECT_TRUE(list->itemsList[1]->hasVerdict);
  EXPECT_TRUE(list->itemsList[1]->verdict);
  EXPECT_EQ(list->itemsList[0]->name, "items");
  // The value false is a kind of its own, while a schema gives kSchema and a node, as with
  // additionalProperties below.
  EXPECT_EQ(list->additionalItems.kind, Additional::Kind::kFalse);
  EXPECT_EQ(list->minItems, 1u);
  EXPECT_EQ(list->maxItems, 3u);
  EXPECT_TRUE(list->uniqueItems);
  ASSERT_NE(list->contains, nullptr);
  EXPECT_EQ(list->contains->constText, "1");

  const SchemaNode* each = property(root, "each");
  ASSERT_NE(each, nullptr);
  // The single-schema form fills "items" and leaves the list flag off. "additionalItems" is
  // recorded all the same, although in JSON Schema it has a meaning only beside a list, so code
  // that reads it has to take itemsIsList into account.
  EXPECT_FALSE(each->itemsIsList);
  ASSERT_NE(each->items, nullptr);
  EXPECT_EQ(each->items->typeListText, "number");
  EXPECT_EQ(each->additionalItems.kind, Additional::Kind::kSchema);

  EXPECT_EQ(root.required, (std::vector<std::string_view>{"zeta", "alpha"}));
  EXPECT_EQ(root.additionalProperties.kind, Additional::Kind::kSchema);
  EXPECT_EQ(root.additionalProperties.node->typeListText, "boolean");
  ASSERT_EQ(root.patternProperties.size(), 1u);
  EXPECT_EQ(root.patternProperties[0].regex->source(), "^x-");
  EXPECT_EQ(root.patternProperties[0].node->name, "^x-");
  ASSERT_NE(root.propertyNames, nullptr);
  EXPECT_EQ(root.propertyNames->maxLength, 10u);

  // Empty name lists add no entry.
  ASSERT_EQ(root.dependencies.size(), 2u);
  // An entry holds either names or a schema, and the null schema pointer tells the two apart. Of
  // the three members written, "none" is the one that leaves no entry.
  EXPECT_EQ(root.dependencies[0].member, "zeta");
  EXPECT_EQ(root.dependencies[0].names, (std::vector<std::string_view>{"alpha"}));
  EXPECT_EQ(root.dependencies[0].schema, nullptr);
  EXPECT_EQ(root.dependencies[1].member, "alpha");
  ASSERT_NE(root.dependencies[1].schema, nullptr);
  EXPECT_EQ(root.dependencies[1].schema->name, "alpha");

  EXPECT_EQ(root.minProperties, 1u);
  EXPECT_EQ(root.maxProperties, 9u);
  // Enum values are kept as a canonical JSON text: members sorted by name, the characters <, & and
  // > written as escapes, and 2.50 shortened to 2.5. Values that differ just in spelling thus get
  // one text, and enumSet can be searched by string.
  EXPECT_EQ(root.enumTexts, (std::vector<std::string>{R"({"a":"\u003c\u0026\u003e","b":1})", "[2.5,null]"}));
  EXPECT_EQ(root.enumSet.size(), 2u);
  EXPECT_TRUE(root.enumSet.contains("[2.5,null]"));
  EXPECT_EQ(root.constText, "1");
  EXPECT_EQ(root.anyOf.size(), 2u);
  EXPECT_EQ(root.oneOf.size(), 1u);
  EXPECT_EQ(root.allOf.size(), 1u);
  ASSERT_NE(root.notSchema, nullptr);
  EXPECT_EQ(root.notSchema->name, "not");
  ASSERT_NE(root.ifSchema, nullptr);
  ASSERT_NE(root.thenSchema, nullptr);
  ASSERT_NE(root.elseSchema, nullptr);
  EXPECT_FALSE(root.elseSchema->verdict);
}

// A keyword outside the draft leaves its field unset, as if it had not been written. Draft 6 reads
// "const", "contains" and "propertyNames" but not "if"; draft 4 reads none of the four.
TEST(Compile, KeywordsOutsideTheDraftAreNotRead) {
  Harness harness;
  auto compiled = harness.compile(R"({"$schema": "http://json-schema.org/draft-06/schema#",
      "const": 1, "contains": {}, "propertyNames": {}, "if": {}, "then": {}, "else": {}})");
  const SchemaNode& draft6 = compiledRoot(compiled);
  EXPECT_EQ(draft6.draft, Draft::kDraft6);
  EXPECT_EQ(draft6.constText, "1");
  EXPECT_NE(draft6.contains, nullptr);
  EXPECT_NE(draft6.propertyNames, nullptr);
  EXPECT_EQ(draft6.ifSchema, nullptr);
  EXPECT_EQ(draft6.thenSchema, nullptr);

  auto compiled4 = harness.compile(R"({"$schema": "http://json-schema.org/draft-04/schema",
      "const": 1, "contains": {}, "propertyNames": {}, "if": {}})");
  const SchemaNode& draft4 = compiledRoot(compiled4);
  EXPECT_EQ(draft4.draft, Draft::kDraft4);
  EXPECT_FALSE(draft4.constText.has_value());
  EXPECT_EQ(draft4.contains, nullptr);
  EXPECT_EQ(draft4.propertyNames, nullptr);
  EXPECT_EQ(draft4.ifSchema, nullptr);
}

// Checks which field a bound lands in. In the third case the number 7 leaves "minimum" at 5, so
// both lower bounds stand side by side, while true moves the 9 from "maximum" to
// "exclusiveMaximum" and leaves "maximum" absent.
TEST(Compile, ExclusiveBoundsByDraft) {
  struct Case {
    const char* schema;
    const char* minimum;
    const char* exclusiveMinimum;
    const char* maximum;
    const char* exclusiveMaximum;
  };
  const Case cases[] = {
      // Draft 4: true moves the bound to the exclusive side; false changes nothing.
      {R"({"$schema": "http://json-schema.org/draft-04/schema#", "minimum": 5, "exclusiveMinimum": true,
           "maximum": 9, "exclusiveMaximum": false})",
       "absent", "5", "9", "absent"},
      {R"({"$schema": "http://json-schema.org/draft-07/schema#", "minimum": 5, "exclusiveMinimum": 6,
           "exclusiveMaximum": 1e400})",
       "5", "6", "absent", "1e+400"},
      // Combined: either form, with the effect of its draft.
      {R"({"minimum": 5, "exclusiveMinimum": 7, "maximum": 9, "exclusiveMaximum": true})", "5", "7", "absent", "9"},
      {R"({"minimum": -1e400, "maximum": 0.1})", "-1e+400", "absent", "0.1", "absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    Harness harness;
    auto compiled = harness.compile(c.schema);
    const SchemaNode& root = compiledRoot(compiled);
    EXPECT_EQ(decimalText(root.minimum), c.minimum);
    EXPECT_EQ(decimalText(root.exclusiveMinimum), c.exclusiveMinimum);
    EXPECT_EQ(decimalText(root.maximum), c.maximum);
    EXPECT_EQ(decimalText(root.exclusiveMaximum), c.exclusiveMaximum);
  }
}

// Bounds outside the range of a double must survive: 1e400 would become infinity and 1e-400 zero.
// Comparing with a near neighbour as well as with the same number shows that the value is kept,
// not merely that it is large.
TEST(Compile, HugeBoundsAreKeptExactly) {
  Harness harness;
  auto compiled = harness.compile(
      R"({"maximum": 1e400, "minimum": -1e400, "multipleOf": 1e-400, "exclusiveMaximum": 100000000000000000000000000000001})");
  const SchemaNode& root = compiledRoot(compiled);
  ASSERT_TRUE(root.maximum && root.minimum && root.multipleOf && root.exclusiveMaximum);
  EXPECT_EQ(root.maximum->compare(json::Decimal::parse("1e400")), 0);
  // A result of 1 means that the left side is the greater one.
  EXPECT_EQ(root.maximum->compare(json::Decimal::parse("9.99e399")), 1);
  EXPECT_EQ(root.minimum->compare(json::Decimal::parse("-1e400")), 0);
  EXPECT_EQ(root.multipleOf->compare(json::Decimal::parse("1e-400")), 0);
  EXPECT_FALSE(root.multipleOf->isZero());
  // The last digit of this bound lies beyond the precision of a double and must not be lost.
  EXPECT_EQ(root.exclusiveMaximum->compare(json::Decimal::parse("1e32")), 1);
}

// Compares nodes by identity, not by content. A recursive "$ref" has to lead to the node that is
// already being compiled, since a copy would need another copy inside it, without end.
TEST(Compile, RecursiveReferencesLeadBackToTheirTarget) {
  Harness harness;
  auto compiled = harness.compile(R"({
    "type": "object",
    "properties": {"child": {"$ref": "#"}, "list": {"items": {"$ref": "#/definitions/node"}}},
    "definitions": {"node": {"properties": {"next": {"$ref": "#/definitions/node"}, "top": {"$ref": "#"}}}}
  })");
  const SchemaNode& root = compiledRoot(compiled);
  const SchemaNode* child = property(root, "child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->ref, &root);
  EXPECT_EQ(child->refAddress, "file:///schemas/root.json");
  // The root has no "$ref" of its own, yet it carries the address under which "child" refers to
  // it; the empty fragment of "#" is not part of that address.
  EXPECT_EQ(root.refAddress, "file:///schemas/root.json");

  const SchemaNode* list = property(root, "list");
  ASSERT_TRUE(list && list->items && list->items->ref);
  const SchemaNode* node = list->items->ref;
  // The definition refers to itself while it is still unfinished, so a target has to be known
  // before its own keywords are compiled.
  EXPECT_EQ(property(*node, "next")->ref, node);
  EXPECT_EQ(property(*node, "top")->ref, &root);
}

// Code that follows "ref" pointers through a compiled schema must reckon with a loop: here the
// root's pointer leads straight back to the root.
TEST(Compile, SelfReferenceCompiles) {
  Harness harness;
  auto compiled = harness.compile(R"({"$ref": "#"})");
  const SchemaNode& root = compiledRoot(compiled);
  EXPECT_EQ(root.ref, &root);  // a cycle that validation, not compilation, reports
}

// Targets are shared by the value they name, not by their text. #/allOf/0 and #/allOf/00 are
// different texts, but both indexes are 0, so "r" and "s" get one node.
TEST(Compile, OneNodePerReferenceTarget) {
  Harness harness;
  auto compiled = harness.compile(R"({
    "definitions": {"big": {"type": "object", "properties": {"a": {"type": "string"}}}},
    "properties": {"p": {"$ref": "#/definitions/big"}, "q": {"$ref": "#/definitions/big"},
                   "r": {"$ref": "#/allOf/0"}, "s": {"$ref": "#/allOf/00"}},
    "allOf": [{"$ref": "#/definitions/big"}]
  })");
  const SchemaNode& root = compiledRoot(compiled);
  const SchemaNode* p = property(root, "p");
  const SchemaNode* q = property(root, "q");
  const SchemaNode* r = property(root, "r");
  const SchemaNode* s = property(root, "s");
  ASSERT_TRUE(p && q && r && s);
  ASSERT_NE(p->ref, nullptr);
  EXPECT_EQ(p->ref, q->ref);  // the same reference text
  EXPECT_EQ(p->ref->typeListText, "object");
  // Two texts naming one value compile it once.
  ASSERT_NE(r->ref, nullptr);
  EXPECT_EQ(r->ref, s->ref);
  // References are not collapsed: "r" leads to the first element of "allOf", and the "ref" of that
  // node leads on to the definition.
  EXPECT_EQ(r->ref->ref, p->ref);
}

// An identifier is resolved against the one that encloses it. "item.json" becomes
// schemas/item.json on the root's host, and "#inner" inside it becomes an anchor of item.json,
// which "c" uses. "old" has both forms and is found as /legacy.json, so "id" wins over "$id".
TEST(Compile, IdentifiersNameSchemasForReferences) {
  Harness harness;
  auto compiled = harness.compile(R"({
    "$id": "http://example.com/schemas/root.json",
    "definitions": {
      "item": {"$id": "item.json", "type": "string",
               "definitions": {"inner": {"$id": "#inner", "type": "null"}}},
      "anchored": {"$id": "#count", "type": "integer"},
      "old": {"id": "http://example.com/legacy.json", "$id": "ignored.json", "type": "boolean"}
    },
    "properties": {
      "a": {"$ref": "item.json"},
      "b": {"$ref": "#count"},
      "c": {"$ref": "http://example.com/schemas/item.json#inner"},
      "d": {"$ref": "/legacy.json"},
      "e": {"$ref": "#/definitions/anchored"},
      "f": {"$ref": "item.json#/definitions/inner"}
    }
  })");
  const SchemaNode& root = compiledRoot(compiled);
  // The four definitions have different types, so the type found shows which of them a reference
  // reached. "f" also shows that a pointer after an identifier starts at the schema so named, not
  // at the root of the document.
  const char* expected[][2] = {{"a", "string"}, {"b", "integer"}, {"c", "null"},
                               {"d", "boolean"}, {"e", "integer"}, {"f", "null"}};
  for (const auto& [name, type] : expected) {
    SCOPED_TRACE(name);
    const SchemaNode* p = property(root, name);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->ref, nullptr);
    EXPECT_EQ(p->ref->typeListText, type);
  }
  EXPECT_EQ(property(root, "a")->refAddress, "http://example.com/schemas/item.json");
  // The identifiers look like web addresses but name schemas that are already at hand, so nothing
  // may be requested.
  EXPECT_EQ(harness.http.totalRequests(), 0);
}

// Under draft 4 a schema is named by "id", here with an anchor that "#positive" finds. The target
// keeps that draft's meaning of true: the 0 moves from "minimum" to "exclusiveMinimum".
TEST(Compile, DraftFourIdentifiers) {
  Harness harness;
  auto compiled = harness.compile(R"({
    "$schema": "http://json-schema.org/draft-04/schema#",
    "id": "http://example.com/root.json",
    "definitions": {"pos": {"id": "#positive", "minimum": 0, "exclusiveMinimum": true}},
    "items": {"$ref": "#positive"}
  })");
  const SchemaNode& root = compiledRoot(compiled);
  ASSERT_NE(root.items, nullptr);
  ASSERT_NE(root.items->ref, nullptr);
  EXPECT_EQ(root.items->ref->draft, Draft::kDraft4);
  EXPECT_EQ(decimalText(root.items->ref->exclusiveMinimum), "0");
  EXPECT_FALSE(root.items->ref->minimum.has_value());
}

// Three references lead into common.json, yet it is requested once. The "sub/count.json" in it is
// resolved against the address of common.json and so lands in the sub directory beside it.
TEST(Compile, RemoteDocumentsAreFetchedOnceAndResolveRelativeReferences) {
  MemoryFileSystem fs;
  FakeHttpClient http;
  http.documents["https://feeds.example.com/docs/static/feed.schema.json"] = R"({
    "properties": {"a": {"$ref": "common.json#/definitions/title"},
                   "b": {"$ref": "common.json#/definitions/count"},
                   "c": {"$ref": "common.json"},
                   "d": {"$ref": "http://json-schema.org/draft-07/schema#"}}
  })";
  http.documents["https://feeds.example.com/docs/static/common.json"] = R"({
    "$schema": "http://json-schema.org/draft-06/schema#",
    "definitions": {"title": {"type": "string"}, "count": {"$ref": "sub/count.json"}}
  })";
  http.documents["https://feeds.example.com/docs/static/sub/count.json"] = R"({"type": "integer"})";
  sources::SourceLoader loader(fs, http, report::httpBadStatusText);
  auto compiled = compileSchema("https://feeds.example.com/docs/static/feed.schema.json", loader);
  const SchemaNode& root = compiledRoot(compiled);

  EXPECT_EQ(http.requests["https://feeds.example.com/docs/static/feed.schema.json"], 1);
  EXPECT_EQ(http.requests["https://feeds.example.com/docs/static/common.json"], 1);
  EXPECT_EQ(http.requests["https://feeds.example.com/docs/static/sub/count.json"], 1);
  EXPECT_EQ(http.totalRequests(), 3);  // the draft 7 meta-schema is built in

  const SchemaNode* a = property(root, "a");
  const SchemaNode* b = property(root, "b");
  const SchemaNode* d = property(root, "d");
  ASSERT_TRUE(a && b && d && a->ref && b->ref && d->ref);
  EXPECT_EQ(a->ref->typeListText, "string");
  EXPECT_EQ(a->ref->draft, Draft::kDraft6);  // its document's draft
  // "b" passes through two references, first to the definition "count" and from there to the
  // document count.json.
  ASSERT_NE(b->ref->ref, nullptr);
  EXPECT_EQ(b->ref->ref->typeListText, "integer");
  EXPECT_EQ(b->ref->ref->draft, Draft::kDraft6);  // no "$schema" there: the referring node's draft
  EXPECT_EQ(d->ref->draft, Draft::kDraft7);
  EXPECT_EQ(d->ref->typeListText, "[object,boolean]");
}

// Each node is placed in the document its value comes from, by the pointer
// from that document's root, whatever reference or identifier reached it:
// names that a pointer or a fragment must escape, a node found through an
// "$id", one in another file, one in a built-in meta-schema.
TEST(Compile, NodesAreLocatedInTheirDocuments) {
  Harness harness;
  // The file's name has a real space where the reference spells %20: the address is decoded to
  // read the file and appears encoded in the location.
  harness.fs.files["/schemas/other file.json"] = R"({"definitions": {"n": {"type": "null"}}})";
  auto compiled = harness.compile(R"({
    "definitions": {"named": {"$id": "http://example.com/named.json", "type": "string"}},
    "properties": {
      "a/b": {"type": "integer"},
      "c~d": {"items": [true, false]},
      "e f%\u00fc\"+#": {"$ref": "http://example.com/named.json"},
      "g": {"$ref": "other%20file.json#/definitions/n"},
      "h": {"$ref": "http://json-schema.org/draft-07/schema#/definitions/nonNegativeInteger"}
    }
  })");
  const SchemaNode& root = compiledRoot(compiled);
  const SchemaNode* ab = property(root, "a/b");
  const SchemaNode* cd = property(root, "c~d");
  const SchemaNode* named = property(root, "e f%\xC3\xBC\"+#");
  const SchemaNode* g = property(root, "g");
  const SchemaNode* h = property(root, "h");
  ASSERT_TRUE(ab && cd && named && g && h && cd->itemsList.size() == 2 && named->ref && g->ref && h->ref);
  // The ids stand in the order of the expected texts below. The last one belongs to no node, which
  // gives an empty text and not an error.
  const std::vector<uint32_t> ids = {root.id,       ab->id,      cd->itemsList[1]->id, named->id, named->ref->id,
                                     g->ref->id,    h->ref->id,  99999};
  const std::string file = "file:///schemas/root.json#";
  // Two encodings apply: the pointer's, with ~1 for a slash and ~0 for a tilde, and percent
  // escapes, which here also cover the plus sign. The schema with an "$id" is placed by its
  // position under "definitions", not by that identifier.
  const std::vector<std::string> expected = {
      file,
      file + "/properties/a~1b",
      file + "/properties/c~0d/items/1",
      file + "/properties/e%20f%25%C3%BC%22%2B%23",
      file + "/definitions/named",
      "file:///schemas/other%20file.json#/definitions/n",
      "http://json-schema.org/draft-07/schema#/definitions/nonNegativeInteger",
      "",
  };
  // The second argument is the greatest length allowed for one text. In the call after this one it
  // equals the length of the root's location: the root is still given, so the limit is inclusive,
  // and the longer text for "a/b" comes back empty but keeps its place.
  EXPECT_EQ(compiled.value()->nodeLocations(ids, 1000), expected);
  // Longer than allowed: not given.
  EXPECT_EQ(compiled.value()->nodeLocations(std::vector<uint32_t>{root.id, ab->id}, file.size()),
            (std::vector<std::string>{file, ""}));
}

// Here the missing document is one that the schema refers to, not the schema itself. The message
// is the same as for a missing root and names neither the address nor the reference.
TEST(Compile, FailedRemoteReferenceNamesTheStatus) {
  MemoryFileSystem fs;
  FakeHttpClient http;
  http.documents["https://example.com/s/root.json"] = R"({"items": {"$ref": "gone.json"}})";
  sources::SourceLoader loader(fs, http, report::httpBadStatusText);
  auto compiled = compileSchema("https://example.com/s/root.json", loader);
  ASSERT_FALSE(compiled.ok());
  EXPECT_EQ(compiled.message(), "Could not read schema from HTTP, response status is 404 Not Found");
}

// None of the anchors is declared in the schema, and each such text resolves to the whole
// document. Were the root compiled anew for each of them, every copy would bring 2000 references
// of its own.
TEST(Compile, ManyReferenceTextsNamingTheRootShareIt) {
  // Each text is new, and each names the root while it is being compiled.
  constexpr int kReferences = 2000;
  std::string text = R"({"anyOf": [)";
  for (int i = 0; i < kReferences; ++i) text += (i ? R"(, {"$ref": "#a)" : R"({"$ref": "#a)") + std::to_string(i) + R"("})";
  text += "]}";
  Harness harness;
  auto compiled = harness.compile(text);
  const SchemaNode& root = compiledRoot(compiled);
  ASSERT_EQ(root.anyOf.size(), static_cast<size_t>(kReferences));
  for (const SchemaNode* alternative : root.anyOf) {
    ASSERT_EQ(alternative->ref, &root);
  }
}

// References can make a modest text cost much, by nesting subschemas deeply or by having one
// document compiled many times. Both must end in an ordinary failure message, not in an exhausted
// stack or an endless run.
TEST(Compile, LimitsOnHostileReferenceStructures) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // root.json and its neighbours
    const char* expectedStart;
  };
  // A chain of definitions, each referring to the next: every target is
  // compiled inside the one before.
  std::string chain = R"({"definitions": {)";
  // Writes d0 to d50001, each referring to the next, with the empty d50002 as the end. Following
  // d0 therefore nests more than 50000 subschemas, past the limit that the message names.
  for (int i = 0; i <= 50001; ++i) {
    chain += (i ? "," : "") + std::string(R"("d)") + std::to_string(i) + R"(": {"$ref": "#/definitions/d)" +
             std::to_string(i + 1) + R"("})";
  }
  chain += R"(, "d50002": {}}})";
  // Many texts naming v.json: each compiles it again, and each time one more
  // level appears, under a "$ref" that is new at that moment.
  constexpr int kLevels = 600;
  // Two levels would read {"$ref": "empty.json#x0", "not": {"$ref": "empty.json#x1", "not": {}}}.
  // The keywords beside a "$ref" are passed over while its target is new, so the first compile
  // stops at the top level, the second reaches the next, and so on: the nodes grow roughly with
  // the square of kLevels.
  std::string levels;
  for (int i = 0; i < kLevels; ++i) levels += R"({"$ref": "empty.json#x)" + std::to_string(i) + R"(", "not": )";
  levels += "{}" + std::string(kLevels, '}');
  std::string alternatives = R"({"anyOf": [)";
  for (int i = 0; i < kLevels; ++i) alternatives += (i ? R"(, {"$ref": "v.json#y)" : R"({"$ref": "v.json#y)") + std::to_string(i) + R"("})";
  alternatives += "]}";

  const Case cases[] = {
      {"chain", {{"/schemas/root.json", chain}},
       "schema nested too deeply: more than 50000 subschemas inside one another, counting those reached through $ref"},
      {"reveal", {{"/schemas/root.json", alternatives}, {"/schemas/v.json", levels}, {"/schemas/empty.json", "{}"}},
       "schema too complex: its references make more than "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    harness.fs.files = c.files;
    auto compiled = compileSchema("file:///schemas/root.json", harness.loader);
    ASSERT_FALSE(compiled.ok());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. The second case needs it, as its expected text stops before the number in the
    // message.
    EXPECT_EQ(compiled.message().rfind(c.expectedStart, 0), 0u) << compiled.message();
  }
}

// Real files: a local schema and the files next to it, with references
// running in a circle between them.
class CompileFilesTest : public ::testing::Test {
 protected:
  // The directory's name has a space, so that its path and its address differ by an escape. A
  // failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(testrun::makeDirectories(path("sub dir"))); }
  void write(const std::string& name, const std::string& text) { ASSERT_TRUE(testrun::writeWhole(path(name), text)); }
  // The file's path with the system's separators.
  std::string path(const std::string& name) const { return testrun::nativePath(dir_.path() + "/" + name); }
  std::string url(const std::string& name) const { return uri::fileUrlFromPath(path(name)); }

  testrun::TempDir dir_{"vmfv-compile"};
};

// Counts reads of the real file system.
class CountingFileSystem : public MemoryFileSystem {
 public:
  // The paths here are real ones, so their style has to come from the file system that reads them.
  PathStyle pathStyle() const override { return localFileSystem().pathStyle(); }
  Result<std::string> readFile(const std::string& path) const override {
    ++reads[path];
    return localFileSystem().readFile(path);
  }
};

TEST_F(CompileFilesTest, CyclicReferencesAcrossFilesLoadEachFileOnce) {
  write("a.json", R"({"properties": {"next": {"$ref": "sub%20dir/b.json"}, "self": {"$ref": "a.json"}}})");
  write("sub dir/b.json", R"({"items": {"$ref": "../a.json#/properties/next"},
                             "properties": {"back": {"$ref": "../a.json"}}})");
  CountingFileSystem fs;
  FakeHttpClient http;
  sources::SourceLoader loader(fs, http, report::httpBadStatusText);
  auto compiled = compileSchema(url("a.json"), loader);
  const SchemaNode& root = compiledRoot(compiled);

  EXPECT_EQ(fs.reads[path("a.json")], 1);
  EXPECT_EQ(fs.reads[path("sub dir/b.json")], 1);
  EXPECT_EQ(fs.reads.size(), 2u);

  const SchemaNode* next = property(root, "next");
  ASSERT_TRUE(next && next->ref);
  const SchemaNode* b = next->ref;
  ASSERT_NE(b->items, nullptr);
  // a.json#/properties/next is the reference to b.json, compiled once more.
  ASSERT_NE(b->items->ref, nullptr);
  // The pointer into a.json names a value that is itself a reference, and its target is the same
  // node for b.json that was being compiled when the pointer was met.
  EXPECT_EQ(b->items->ref->ref, b);
  const SchemaNode* back = property(*b, "back");
  ASSERT_TRUE(back && back->ref);
  const SchemaNode* aAgain = back->ref;
  // b's "back" leads to the root itself, as does its "self".
  EXPECT_EQ(aAgain, &root);
  EXPECT_EQ(property(*aAgain, "self")->ref, aAgain);
  EXPECT_EQ(property(*aAgain, "next")->ref, b);
}

// The real file system must word the failure as the in-memory one does, with the path in native
// form although the reference is written as a relative address.
TEST_F(CompileFilesTest, MissingNeighbourFileIsReported) {
  write("a.json", R"({"$ref": "other.json"})");
  FakeHttpClient http;
  sources::SourceLoader loader(localFileSystem(), http, report::httpBadStatusText);
  auto compiled = compileSchema(url("a.json"), loader);
  ASSERT_FALSE(compiled.ok());
  EXPECT_EQ(compiled.message(), "open " + path("other.json") + ": no such file or directory");
}

// Schemas as deep as the decoder admits compile without exhausting the
// stack, called straight from this test's own thread: the compiler finds
// the stack that it needs by itself.
TEST(Compile, DeeplyNestedSchemas) {
  // Describes one nesting step. Containers count towards the decoder's depth, nodes towards that
  // of the compiled schema, and the two differ: a step of the third shape opens an object, an
  // array and two more objects, but adds just the nodes for the "allOf" element and for "p".
  struct Shape {
    const char* open;
    const char* close;
    int containersPerStep;  // objects and arrays opened by one step
    int nodesPerStep;
  };
  const Shape shapes[] = {
      {R"({"items":)", "}", 1, 1},
      {R"({"not":)", "}", 1, 1},
      {R"({"allOf":[{"properties":{"p":)", "}}]}", 4, 2},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.open);
    // The leaf is one more object; 10000 may be open at once.
    int steps = (10000 - 1) / shape.containersPerStep;
    // For the third shape, 9999 / 4 gives 2499 steps: 9996 containers besides the leaf and, at two
    // nodes a step, an expected depth of 4998.
    std::string text;
    for (int i = 0; i < steps; ++i) text += shape.open;
    // The leaf is the one node with a "$ref", which lets the walk below recognise the bottom.
    text += R"({"$ref": "#"})";
    for (int i = 0; i < steps; ++i) text += shape.close;

    Harness harness;
    auto compiled = harness.compile(text);
    ASSERT_TRUE(compiled.ok()) << compiled.message();
    int depth = 0;
    const SchemaNode* node = &compiled.value()->root();
    // A loop rather than recursion, so the walk itself needs no deep stack. Each node above the
    // leaf has a single child, so the order of the branches does not matter; the break ends the
    // walk if a level is missing, and the depth check then fails.
    while (node->ref == nullptr) {
      if (node->items) node = node->items;
      else if (node->notSchema) node = node->notSchema;
      else if (!node->allOf.empty()) node = node->allOf[0];
      else if (!node->properties.empty()) node = node->properties[0].node;
      else break;
      ++depth;
    }
    EXPECT_EQ(depth, steps * shape.nodesPerStep);
    EXPECT_NE(node->ref, nullptr);
  }
}

}  // namespace
}  // namespace vmfv::compiler
