// Schema texts and the outcome of compiling them: success, or the exact one
// line the user sees after "Schema validation error: ".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/compile_test_support.h"

namespace vmfv::compiler {
namespace {

using fixtures::Harness;

// The two members point at string literals, so copying a row into a vector is cheap, and the
// message is compared whole, not by a part of it.
struct Case {
  const char* schema;
  const char* expected;  // "" when the schema compiles
};

// Returns void because ASSERT_FALSE leaves a function by a plain return. A row that compiles when
// a message was expected therefore ends the table, and the rows after it do not run; a wrong
// message or an unexpected failure is recorded and the loop goes on.
void expectOutcomes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.schema);
    // A new harness for each row, so that files, fake responses and loaded documents of one schema
    // cannot reach the next.
    Harness harness;
    auto compiled = harness.compile(c.schema);
    // Looks at the first character, since comparing the pointer with "" would not test for an
    // empty text.
    if (*c.expected == '\0') {
      EXPECT_TRUE(compiled.ok()) << compiled.message();
    } else {
      ASSERT_FALSE(compiled.ok());
      EXPECT_EQ(compiled.message(), c.expected);
    }
  }
}

// Macros rather than constants, because adjacent string literals are joined when compiled and a
// const char* is not. Each holds the member alone, without brace or comma, so the row supplies
// both: "{" before it, and a text that starts with a comma after it.
#define DRAFT4 R"("$schema": "http://json-schema.org/draft-04/schema#")"
#define DRAFT6 R"("$schema": "http://json-schema.org/draft-06/schema#")"
#define DRAFT7 R"("$schema": "http://json-schema.org/draft-07/schema#")"

// The root must be an object or a boolean. "$schema" must be a string that parses as an address,
// but an unknown one is accepted. The last row shows that a nested "$schema" has no effect: draft
// 4 would refuse the number 5 for "exclusiveMinimum", yet the schema compiles because the root
// itself names no draft.
TEST(CompileFaults, RootDocumentAndItsDraft) {
  expectOutcomes({
      {"[]", "schema is invalid"},
      {R"("object")", "schema is invalid"},
      {"5", "schema is invalid"},
      {"null", "schema is invalid"},
      {"true", ""},
      {"false", ""},
      {R"({"$schema": 7})", "$schema must be of type string"},
      {R"({"$schema": ":x"})", R"(parse ":x": missing protocol scheme)"},
      {R"({"$schema": "not a known draft"})", ""},
      // Only the root's own "$schema" counts.
      {R"({"properties": {"a": {"$schema": 7}}})", ""},
      {R"({"properties": {"a": {)" DRAFT4 R"(, "exclusiveMinimum": 5}}})", ""},
  });
}

// Puts the same keywords under different drafts. Draft 4 wants a boolean for the exclusive bounds,
// drafts 6 and 7 want a number, and the combined draft takes either. A boolean in place of a
// subschema is refused under draft 4 and accepted under draft 6, but "additionalProperties" and
// "additionalItems" take one in draft 4 as well.
TEST(CompileFaults, DraftSelectsKeywordsAndForms) {
  // A keyword that the draft lacks is not examined at all: "const": 1e400 passes under draft 4,
  // though it is a fault when no draft is named. The boolean form of an exclusive bound needs the
  // plain bound beside it even when it is false, so {"exclusiveMinimum": false} alone is refused
  // although it would move nothing.
  expectOutcomes({
      // Draft 4, with or without the trailing '#'.
      {"{" DRAFT4 R"(, "minimum": 1, "exclusiveMinimum": 5})",
       "Invalid type. Expected: boolean, given: exclusiveMinimum"},
      {R"({"$schema": "http://json-schema.org/draft-04/schema", "minimum": 1, "exclusiveMinimum": 5})",
       "Invalid type. Expected: boolean, given: exclusiveMinimum"},
      {"{" DRAFT4 R"(, "exclusiveMinimum": false})", "exclusiveMinimum cannot be used without minimum"},
      {"{" DRAFT4 R"(, "exclusiveMaximum": true})", "exclusiveMaximum cannot be used without maximum"},
      {"{" DRAFT4 R"(, "maximum": 1, "exclusiveMaximum": 1})",
       "Invalid type. Expected: boolean, given: exclusiveMaximum"},
      {"{" DRAFT4 R"(, "not": true})", "Expected: valid schema, given: Invalid JSON"},
      {"{" DRAFT4 R"(, "items": [{}, false]})", "Expected: valid schema, given: Invalid JSON"},
      {"{" DRAFT4 R"(, "definitions": {"a": true}})", "Expected: valid schema, given: Invalid JSON"},
      {"{" DRAFT4 R"(, "additionalProperties": false, "additionalItems": true})", ""},
      {"{" DRAFT4 R"(, "const": 1e400, "if": 5, "then": 5, "else": 5, "contains": 5, "propertyNames": 5})", ""},
      {"{" DRAFT4 R"(, "$id": 5})", ""},
      {"{" DRAFT4 R"(, "id": 5})", "Invalid type. Expected: string, given: id"},
      // Draft 6: no "if"; the number form of the exclusive bounds only.
      {"{" DRAFT6 R"(, "if": 5, "then": 5, "else": 5})", ""},
      {"{" DRAFT6 R"(, "minimum": 1, "exclusiveMinimum": true})",
       "Invalid type. Expected: number, given: exclusiveMinimum"},
      {"{" DRAFT6 R"(, "exclusiveMaximum": "5"})", "Invalid type. Expected: number, given: exclusiveMaximum"},
      {"{" DRAFT6 R"(, "contains": 5})", "Expected: valid schema, given: Invalid JSON"},
      {"{" DRAFT6 R"(, "id": 5})", ""},
      {"{" DRAFT6 R"(, "$id": 5})", "Invalid type. Expected: string, given: $id"},
      {"{" DRAFT6 R"(, "not": true, "items": [true, false], "contains": false})", ""},
      // Draft 7.
      {"{" DRAFT7 R"(, "if": 5})", "if must be of an object"},
      {"{" DRAFT7 R"(, "if": true, "then": []})", "then must be of an object"},
      {"{" DRAFT7 R"(, "if": {}, "then": {}, "else": "x"})", "else must be of an object"},
      {"{" DRAFT7 R"(, "minimum": 1, "exclusiveMinimum": true})",
       "Invalid type. Expected: number, given: exclusiveMinimum"},
      // Addresses that are not byte for byte a draft's give the combined draft.
      {R"({"$schema": "https://json-schema.org/draft-07/schema#", "minimum": 1, "exclusiveMinimum": true})", ""},
      {R"({"$schema": "http://JSON-SCHEMA.ORG/draft-07/schema#", "minimum": 1, "exclusiveMinimum": true})", ""},
      {R"({"$schema": "http://json-schema.org/draft-07/schema/", "minimum": 1, "exclusiveMinimum": true})", ""},
      // Combined: every keyword and both forms.
      {R"({"id": "a.json", "$id": "b.json", "minimum": 1, "exclusiveMinimum": true, "exclusiveMaximum": 9,
           "not": true, "const": 1, "contains": {}, "propertyNames": false, "if": {}, "then": true, "else": {}})",
       ""},
      {R"({"exclusiveMinimum": false})", "exclusiveMinimum cannot be used without minimum"},
      {R"({"exclusiveMinimum": "1"})", "Invalid type. Expected: boolean/number, given: exclusiveMinimum"},
      {R"({"exclusiveMaximum": null})", "Invalid type. Expected: boolean/number, given: exclusiveMaximum"},
      {R"({"if": 5})", "if must be of an object"},
  });
}

// Some rows hold two faults at once, so that the message tells which keyword is examined first.
// {"title": 5, "$id": 5} reports "$id" although "title" is written first: the compiler's order
// counts, not the schema's. Changing that order changes what the user sees, even if the same
// schemas are accepted.
TEST(CompileFaults, IdentifierTitleDescriptionAndDefinitions) {
  // A value in "definitions" that is no schema is reported in the name of "definitions", while a
  // fault inside a definition keeps its own message, as in the "minimum" row.
  expectOutcomes({
      {R"({"id": 5})", "Invalid type. Expected: string, given: id"},
      {R"({"$id": 5})", "Invalid type. Expected: string, given: $id"},
      {R"({"id": "x.json", "$id": 5})", ""},  // with "id" present, "$id" is not read
      {R"({"$id": "http://a b/"})", R"(parse "http://a b/": invalid character " " in host name)"},
      {R"({"title": 5})", "Invalid type. Expected: string, given: title"},
      {R"({"description": ["x"]})", "Invalid type. Expected: string, given: description"},
      {R"({"definitions": []})", "Invalid type. Expected: array of schemas, given: definitions"},
      {R"({"definitions": {"a": {}, "b": 5}})", "Invalid type. Expected: array of schemas, given: definitions"},
      {R"({"definitions": {"a": true, "b": {}}})", ""},
      // A definition that nothing refers to is compiled all the same.
      {R"({"definitions": {"a": {"minimum": "x"}}})", "minimum must be of a number"},
      // Rows run in order: identifier before title before "$ref".
      {R"({"title": 5, "$id": 5})", "Invalid type. Expected: string, given: $id"},
      {R"({"$ref": "#/definitions/t", "title": 5, "definitions": {"t": {}}})",
       "Invalid type. Expected: string, given: title"},
  });
}

// Type names are matched with case, so "String" is refused. A type list may be empty but may not
// repeat a name. A fault deep inside is reported with no path to it: the "minLength" of -1 two
// levels down gives the same line as one at the root.
TEST(CompileFaults, TypeAndObjectKeywords) {
  // The two member counts are also compared with each other: 3 and 2 are refused, 2 and 2 pass.
  // The lists in "dependencies" and "required" may be empty, but one entry that is no string
  // spoils the list.
  expectOutcomes({
      {R"({"type": 5})", "Invalid type. Expected: string/array of strings, given: type"},
      {R"({"type": ["string", 5]})", "Invalid type. Expected: string/array of strings, given: type"},
      {R"({"type": "float"})",
       "has a primitive type that is NOT VALID -- given: /float/ Expected valid values are:"
       "[array boolean integer number null object string]"},
      {R"({"type": ["null", "String"]})",
       "has a primitive type that is NOT VALID -- given: /String/ Expected valid values are:"
       "[array boolean integer number null object string]"},
      {R"({"type": ["string", "string"]})", "string type is duplicated"},
      {R"({"type": []})", ""},
      {R"({"type": ["array", "boolean", "integer", "number", "null", "object", "string"]})", ""},
      {R"({"type": 5, "minimum": "x"})", "Invalid type. Expected: string/array of strings, given: type"},
      {R"({"properties": []})", "properties must be of type object"},
      {R"({"properties": {"a": 5}})", "Expected: valid schema, given: Invalid JSON"},
      {R"({"properties": {"a": {"properties": {"b": {"minLength": -1}}}}})",
       "minLength must be greater than or equal to 0"},
      {R"({"additionalProperties": 5})", "Invalid type. Expected: boolean/valid schema, given: additionalProperties"},
      {R"({"additionalProperties": {"type": 1}})", "Invalid type. Expected: string/array of strings, given: type"},
      {R"({"patternProperties": []})", "Invalid type. Expected: valid schema, given: patternProperties"},
      {R"({"patternProperties": {"^a": {}, "a(": {}}})", "Invalid regex pattern 'a('"},
      {R"({"patternProperties": {"^a": 5}})", "Expected: valid schema, given: Invalid JSON"},
      {R"({"patternProperties": {}})", ""},
      {R"({"propertyNames": 5})", "Invalid type. Expected: valid schema, given: propertyNames"},
      {R"({"propertyNames": {"maxLength": 3}})", ""},
      {R"({"dependencies": []})", "dependencies must be of type object"},
      {R"({"dependencies": {"a": 5}})", "dependency must be of type schema or array of strings"},
      {R"({"dependencies": {"a": ["b", 5]}})", "dependency must be of type schema or array of strings"},
      {R"({"dependencies": {"a": [], "b": ["c"], "d": {"required": ["e"]}, "f": true}})", ""},
      {R"({"minProperties": 1.5})", "minProperties must be of an integer"},
      {R"({"maxProperties": -2})", "maxProperties must be greater than or equal to 0"},
      {R"({"minProperties": 3, "maxProperties": 2})", "minProperties cannot be greater than maxProperties"},
      {R"({"minProperties": 2, "maxProperties": 2})", ""},
      {R"({"required": "a"})", "required must be of an array"},
      {R"({"required": ["a", 1]})", "required items must be string"},
      {R"({"required": ["a", "b", "a"]})", "required items must be unique"},
      {R"({"required": []})", ""},
  });
}

// A wrong element in an "items" list gets the message of "items" itself, whereas a wrong member of
// "properties" gets the general "Expected: valid schema" line, and so does "contains". Boolean
// elements are accepted, since without "$schema" the combined draft applies.
TEST(CompileFaults, ArrayKeywords) {
  expectOutcomes({
      {R"({"items": 5})", "Invalid type. Expected: valid schema/array of schemas, given: items"},
      {R"({"items": [{}, 5]})", "Invalid type. Expected: valid schema/array of schemas, given: items"},
      {R"({"items": []})", ""},
      {R"({"items": [true, {"type": "string"}], "additionalItems": {"type": "number"}})", ""},
      {R"({"additionalItems": "x"})", "Invalid type. Expected: boolean/valid schema, given: additionalItems"},
      {R"({"minItems": "1"})", "minItems must be of an integer"},
      {R"({"maxItems": -1})", "maxItems must be greater than or equal to 0"},
      {R"({"minItems": 5, "maxItems": 2})", ""},  // allowed, unlike the length and member counts
      {R"({"uniqueItems": 1})", "uniqueItems must be of a boolean"},
      {R"({"contains": 5})", "Expected: valid schema, given: Invalid JSON"},
      {R"({"contains": false})", ""},
  });
}

// The length keywords go by how the number is written: 2.0 and 1e2 are refused although their
// values are whole. The range of a signed 64-bit integer decides the message: 9223372036854775807
// is accepted and one more is no integer, while -9223372036854775808 still fits and is refused for
// being negative instead.
TEST(CompileFaults, NumberAndStringKeywords) {
  // A "multipleOf" of 1e-400 would be 0 as a double and then not be greater than 0; it passes
  // because the decimal value is kept. Lookahead and backreferences are refused because RE2 has
  // neither. The lookahead row needs the x delimiter, as its text has a parenthesis followed by a
  // quote, which would end a plain raw literal.
  expectOutcomes({
      {R"({"multipleOf": "5"})", "Invalid type. Expected: number, given: multipleOf"},
      {R"({"multipleOf": 0})", "multipleOf must be strictly greater than 0"},
      {R"({"multipleOf": -0.5})", "multipleOf must be strictly greater than 0"},
      {R"({"multipleOf": 1e-400})", ""},
      {R"({"minimum": "5"})", "minimum must be of a number"},
      {R"({"maximum": true})", "maximum must be of a number"},
      {R"({"maximum": "x", "minimum": "x"})", "minimum must be of a number"},
      {R"({"minimum": 1e400, "maximum": -1e400, "exclusiveMaximum": 1e-400})", ""},
      {R"({"minLength": 2.0})", "minLength must be of an integer"},
      {R"({"minLength": 1e2})", "minLength must be of an integer"},
      {R"({"minLength": "3"})", "minLength must be of an integer"},
      {R"({"minLength": -1})", "minLength must be greater than or equal to 0"},
      {R"({"minLength": -0})", ""},
      {R"({"maxLength": 9223372036854775807})", ""},
      {R"({"maxLength": 9223372036854775808})", "maxLength must be of an integer"},
      {R"({"maxLength": -9223372036854775809})", "maxLength must be of an integer"},
      {R"({"maxLength": -9223372036854775808})", "maxLength must be greater than or equal to 0"},
      {R"({"minLength": 5, "maxLength": 2})", "minLength cannot be greater than maxLength"},
      {R"({"minLength": 2, "maxLength": 2})", ""},
      {R"({"pattern": 5})", "pattern must be of a string"},
      {R"x({"pattern": "(?=a)"})x", "pattern must be a valid regex"},
      {R"({"pattern": "(a)\\1"})", "pattern must be a valid regex"},
      {R"({"pattern": "^\\pL+(?i)x$"})", ""},
      // Exponential for a backtracking engine; RE2 compiles them as usual.
      {R"({"pattern": "^(a+)+$", "patternProperties": {"(a|aa)*b": {}, "^(a?){30}a{30}$": {}}})", ""},
      {R"({"format": 5})", "format must be of type string"},
      {R"({"format": "phone"})", ""},
      {R"({"format": "date-time"})", ""},
  });
}

// Unlike the numeric bounds, numbers in "const" and "enum" must fit in a double, and in "const"
// this is checked inside nested values too. Enum items are compared by value: 1 equals 1.0, and
// the order of an object's members is ignored, but the order of an array counts, and the number 1
// differs from the string "1".
TEST(CompileFaults, ConstEnumAndCombinators) {
  // Two rows carry a second fault to pin down the order of examination: "const" is reported before
  // "enum", and "allOf" before "not".
  expectOutcomes({
      {R"({"const": {"b": [1, "x", null], "a": true}})", ""},
      {R"({"const": 1e400})", "const value 1e400 does not fit in float64"},
      {R"({"const": {"a": [1, -1e400]}})", "const value -1e400 does not fit in float64"},
      {R"({"const": 1e-400})", ""},  // rounds to 0, which a double holds
      {R"({"enum": {}})", "enum must be of an array"},
      {R"({"enum": [1, 1.0]})", "enum items must be unique"},
      {R"({"enum": [{"a": 1, "b": 2}, {"b": 2, "a": 1}]})", "enum items must be unique"},
      {R"({"enum": [[1, 2], [2, 1], "1", 1, null, "null"]})", ""},
      {R"({"enum": []})", ""},
      {R"({"enum": ["a", 1e400]})", "enum value 1e400 does not fit in float64"},
      {R"({"enum": 5, "const": 1e400})", "const value 1e400 does not fit in float64"},
      {R"({"oneOf": {}})", "oneOf must be of an array"},
      {R"({"anyOf": 5})", "anyOf must be of an array"},
      {R"({"allOf": {}})", "allOf must be of an array"},
      {R"({"allOf": [{}, 5]})", "Expected: valid schema, given: Invalid JSON"},
      {R"({"anyOf": [], "oneOf": [true], "allOf": [{}, false]})", ""},
      {R"({"not": 5})", "not must be of an object"},
      {R"({"not": []})", "not must be of an object"},
      {R"({"not": 5, "allOf": 5})", "allOf must be of an array"},
  });
}

// Follows the pointer of a "$ref" step by step, with a separate message for a missing key, an
// index outside the array, an index that is no number, and a step into a plain value. For two
// items, 5 and -1 are reported against [0,2], where the 2 is the array's length and not a valid
// index.
TEST(CompileFaults, ReferencesWithinTheSchema) {
  // The pointer is decoded before the lookup, percent escapes as well as ~1 for a slash and ~0 for
  // a tilde, and the message shows the decoded key: x~1y is reported as 'x/y'. A leading zero is
  // tolerated, so /items/01 finds the second item.
  expectOutcomes({
      {R"({"$ref": 5})", "Invalid type. Expected: string, given: $ref"},
      {R"({"$ref": "#"})", ""},
      {R"({"properties": {"next": {"$ref": "#"}}, "items": {"$ref": "#/properties/next"}})", ""},
      {R"({"$ref": "#/definitions/missing", "definitions": {}})", "Object has no key 'missing'"},
      {R"({"$ref": "#/items/5", "items": [{}, {}]})", "Out of bound array[0,2] index '5'"},
      {R"({"$ref": "#/items/-1", "items": [{}, {}]})", "Out of bound array[0,2] index '-1'"},
      {R"({"$ref": "#/items/x", "items": [{}, {}]})", "Invalid array index 'x'"},
      {R"({"$ref": "#/items/01", "items": [{}, {"type": "string"}]})", ""},
      {R"({"$ref": "#/title/a", "title": "t"})", "Invalid token reference 'a'"},
      {R"({"$ref": "#/default", "default": 5})", "valid schema must be of type object"},
      {R"({"$ref": "#/default", "default": [{}]})", "valid schema must be of type object"},
      {R"({"$ref": "#/definitions/a~1b~0c", "definitions": {"a/b~c": {}}})", ""},
      {R"({"$ref": "#/definitions/x~1y", "definitions": {}})", "Object has no key 'x/y'"},
      {R"({"$ref": "#/definitions/%7Bx%7D", "definitions": {"{x}": {}}})", ""},
      {R"({"$ref": "urn:example:thing"})", "Reference urn:example:thing must be canonical"},
      {R"({"$ref": "http://a b/"})", R"(parse "http://a b/": invalid character " " in host name)"},
      {R"({"$ref": "missing.json"})", "open /schemas/missing.json: no such file or directory"},
      // Under draft 4 a boolean target is no schema.
      {"{" DRAFT4 R"(, "properties": {"a": {"$ref": "#/default"}}, "default": true})",
       "Expected: valid schema, given: Invalid JSON"},
      // Beside a "$ref" whose target is compiled now, the other keywords
      // go unexamined; beside one compiled before, they are checked.
      {R"({"properties": {"a": {"$ref": "#/definitions/t", "minimum": "x"}}, "definitions": {"t": {}}})", ""},
      {R"({"properties": {"a": {"$ref": "#/definitions/t"}, "b": {"$ref": "#/definitions/t", "minimum": "x"}},
           "definitions": {"t": {}}})",
       "minimum must be of a number"},
      // "#" names the root while it is being compiled; compiling it as the
      // target examines the keywords beside the "$ref" that were new before.
      {R"({"properties": {"a": {"$ref": "#/definitions/t", "minimum": "x"}, "b": {"$ref": "#"}},
           "definitions": {"t": {}}})",
       "minimum must be of a number"},
      {R"({"properties": {"b": {"$ref": "#"}, "a": {"$ref": "#/definitions/t", "minimum": "x"}},
           "definitions": {"t": {}}})",
       "minimum must be of a number"},
      // The definition itself holds the "$ref": compiled first through
      // "definitions" (target new), then again through the reference to it.
      {R"({"definitions": {"d": {"$ref": "#/definitions/e", "minimum": "x"}, "e": {}},
           "properties": {"p": {"$ref": "#/definitions/d"}}})",
       "minimum must be of a number"},
  });
}

// The referenced document need not be a schema as a whole: an array serves if the pointer leads to
// an object in it, while the array itself is refused as a target. A fault in the target is
// reported without naming the file it came from.
TEST(CompileFaults, ReferencesIntoOtherDocuments) {
  struct FileCase {
    const char* other;  // /schemas/other.json
    const char* schema;
    const char* expected;
  };
  // The rows with malformed JSON show how far reading got: an empty text gives "EOF", a lone
  // opening brace "unexpected EOF", and a trailing comma names the character that could not follow
  // it.
  const FileCase cases[] = {
      {R"({"definitions": {"a": {"type": "string"}}})", R"({"$ref": "other.json#/definitions/a"})", ""},
      {R"({"definitions": {"a": {"type": "strin"}}})", R"({"$ref": "other.json#/definitions/a"})",
       "has a primitive type that is NOT VALID -- given: /strin/ Expected valid values are:"
       "[array boolean integer number null object string]"},
      // The target takes the draft its own document declares.
      {"{" DRAFT4 R"(, "definitions": {"a": {"minimum": 1, "exclusiveMinimum": 5}}})",
       R"({"$ref": "other.json#/definitions/a"})", "Invalid type. Expected: boolean, given: exclusiveMinimum"},
      // Draft faults of a referenced document are passed over.
      {R"({"$schema": 5, "type": "string"})", R"({"$ref": "other.json"})", ""},
      {R"([{"type": "string"}])", R"({"$ref": "other.json#/0"})", ""},
      {R"([{"type": "string"}])", R"({"$ref": "other.json"})", "valid schema must be of type object"},
      {"7", R"({"$ref": "other.json"})", "valid schema must be of type object"},
      // ... but such a document is not passed through the identifier pass,
      // so its own relative references stay relative.
      {R"({"$schema": 5, "properties": {"a": {"$ref": "#/definitions/x"}}, "definitions": {"x": {}}})",
       R"({"$ref": "other.json"})", "Reference #/definitions/x must be canonical"},
      {R"({"definitions": {"a": {}}})", R"({"$ref": "other.json#/definitions/b"})", "Object has no key 'b'"},
      // Only the part reached is compiled, so a list under "definitions"
      // there is no fault of its own.
      {R"({"definitions": {"list": [{}, {}]}})", R"({"$ref": "other.json#/definitions/list/5"})",
       "Out of bound array[0,2] index '5'"},
      {R"({"definitions": {"list": [{}, {"type": "null"}]}})", R"({"$ref": "other.json#/definitions/list/1"})", ""},
      {"{", R"({"$ref": "other.json"})", "unexpected EOF"},
      {"", R"({"$ref": "other.json"})", "EOF"},
      {R"({"a": 1,})", R"({"$ref": "other.json"})",
       "invalid character '}' looking for beginning of object key string"},
  };
  // Repeats the checks of expectOutcomes, which has no place for a second document.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(std::string(c.other) + " <- " + c.schema);
    Harness harness;
    // The file has to be in place before the compile, which loads what the "$ref" reaches.
    harness.fs.files["/schemas/other.json"] = c.other;
    auto compiled = harness.compile(c.schema);
    if (*c.expected == '\0') {
      EXPECT_TRUE(compiled.ok()) << compiled.message();
    } else {
      ASSERT_FALSE(compiled.ok());
      EXPECT_EQ(compiled.message(), c.expected);
    }
  }
}

// A document fetched over the network may not lead the tool to local
// files: the server would choose which file is read, and a failure would
// show its bytes. Which document refers decides, not where the reference
// text points: a local document keeps its file references, also when it
// calls itself by an https identifier, and a remote document may not reach
// a file through an identifier of its own.
TEST(CompileFaults, ReferencesFromDocumentsFetchedOverTheNetwork) {
  // One text serves the refused cases because the message gives the resolved address: the relative
  // "secret.json" under a file identifier ends up as the same address that the other rows spell
  // out.
  const std::string refused = "Reference file:///schemas/secret.json is refused: a document fetched over the "
                              "network may not refer to local files";
  const struct {
    const char* name;
    const char* root;  // /schemas/root.json
    const char* remote;  // served as https://example.com/remote.json
    std::string expected;
  } cases[] = {
      {"local to remote to file", R"({"$ref": "https://example.com/remote.json"})",
       R"({"$ref": "file:///schemas/secret.json"})", refused},
      {"local to remote to a file the local one loaded",
       R"({"allOf": [{"$ref": "secret.json"}, {"$ref": "https://example.com/remote.json"}]})",
       R"({"$ref": "file:///schemas/secret.json"})", refused},
      {"remote with a file identifier", R"({"$ref": "https://example.com/remote.json"})",
       R"({"$id": "file:///schemas/", "items": {"$ref": "secret.json"}})", refused},
      {"remote to remote", R"({"$ref": "https://example.com/remote.json"})",
       R"({"$ref": "https://example.com/remote.json#/definitions/a", "definitions": {"a": {}}})", ""},
      {"local to file", R"({"$ref": "file:///schemas/secret.json"})", "{}", ""},
      {"local with an https identifier to file",
       R"({"$id": "https://example.com/root.json", "items": {"$ref": "file:///schemas/secret.json"}})", "{}", ""},
      {"local into its https identifier, to file",
       R"({"$id": "https://example.com/root.json", "definitions": {"a": {"$ref": "file:///schemas/secret.json"}},
           "$ref": "https://example.com/root.json#/definitions/a"})",
       "{}", ""},
  };
  // In the second case the local document may refer to the file and does so itself. The remote
  // document is still refused, so the decision cannot rest on whether the file has been loaded
  // already.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    // The file exists and is a valid schema, so a missing refusal would show as a successful
    // compile and not as some other failure.
    harness.fs.files["/schemas/secret.json"] = "{\"type\": \"string\"}";
    harness.http.documents["https://example.com/remote.json"] = c.remote;
    auto compiled = harness.compile(c.root);
    if (c.expected.empty()) {
      EXPECT_TRUE(compiled.ok()) << compiled.message();
    } else {
      ASSERT_FALSE(compiled.ok());
      EXPECT_EQ(compiled.message(), c.expected);
    }
  }
  // The root itself fetched over the network.
  Harness harness;
  harness.fs.files["/schemas/secret.json"] = "{}";
  harness.http.documents["https://example.com/docs/static/feed.schema.json"] =
      R"({"$ref": "file:///schemas/secret.json"})";
  // Calls compileSchema directly because harness.compile takes its text as the local root, and
  // here the root must have an https address to count as fetched.
  auto compiled = compileSchema("https://example.com/docs/static/feed.schema.json", harness.loader);
  ASSERT_FALSE(compiled.ok());
  EXPECT_EQ(compiled.message(), refused);
  // The refusal must come before the file is opened, not after. The loop above cannot check this
  // for each case, as some of them read the file rightfully.
  EXPECT_EQ(harness.fs.reads.count("/schemas/secret.json"), 0u);
}

// Failures of the schema source itself, before there is anything to compile. The wording is the
// same as for a document reached through "$ref", so the text does not tell which of the two was
// missing.
TEST(CompileFaults, SchemaSourceFailures) {
  Harness harness;
  auto missing = compileSchema("file:///schemas/none.json", harness.loader);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "open /schemas/none.json: no such file or directory");

  // The fake client has no document under this address and answers with a 404; the message carries
  // the status and not the address.
  auto notFound = compileSchema("https://example.com/docs/static/feed.schema.json", harness.loader);
  ASSERT_FALSE(notFound.ok());
  EXPECT_EQ(notFound.message(), "Could not read schema from HTTP, response status is 404 Not Found");
}

}  // namespace
}  // namespace vmfv::compiler
