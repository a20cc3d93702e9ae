/*
 * Checks the canonical writer from end to end: JSON text is decoded into a document, its root is
 * written by canonicalJsonText, and the result is compared with the expected string. A table
 * covers number forms, escapes, member order and errors. Random objects of several sizes are
 * checked against a std::map, once as decoded and once rebuilt by hand in reverse order. Values
 * nested kMaxNesting deep then go through the same round trip.
 */
#include "validation/json/canonical.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "syntax/scanner.h"
#include "validation/json/value.h"

namespace vmfv::json {
namespace {

// Turns both kinds of failure into text, so a table row can expect an error just as it expects
// output. The two prefixes differ, so a row that wants "error: ..." from the writer cannot pass
// because decoding failed. The document stays alive here until its root has been written.
std::string canonicalOf(const std::string& text) {
  Result<std::unique_ptr<Document>> doc = decode(text);
  if (!doc.ok()) return "decode error: " + doc.message();
  Result<std::string> out = canonicalJsonText(doc.value()->root());
  return out.ok() ? out.value() : "error: " + out.message();
}

TEST(CanonicalTest, Texts) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Numbers pass through a double, so 2.50 comes out as 2.5 and -1e-400 underflows to -0, while
  // 1e400 is an error and not an infinity. Of a repeated name the last value stays:
  // {"a":1,"b":0,"a":2} gives a the value 2.
  const std::vector<Case> cases = {
      {"scalars", "[null, true, false]", "[null,true,false]"},
      {"top-level scalar", " 42 ", "42"},
      {"numbers through doubles", "[1, 1.0, 1e0, 2.50, -0, -0.0e5, 1e21, 0.000001, 1.5e-7, 1E+2]",
       "[1,1,1,2.5,-0,-0,1e+21,0.000001,1.5e-7,100]"},
      {"underflow is zero", "[1e-400, -1e-400]", "[0,-0]"},
      {"long number text", "0.1000000000000000000000000000000000000000000000000000000000000000000000000001",
       "0.1"},
      {"long number beyond a double's digits", "123456789012345678901234567890123456789012345678901234567890123456789",
       "1.234567890123457e+68"},
      {"quote and backslash", R"("\"\\/")", R"("\"\\/")"},
      {"short control escapes", R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
      {"other controls", R"("\u0000\u0001\u001f\u007f")", "\"\\u0000\\u0001\\u001f\x7f\""},
      {"html characters", "\"<a href=x>&amp;</a>\"", R"("\u003ca href=x\u003e\u0026amp;\u003c/a\u003e")"},
      {"line and paragraph separators", R"("a\u2028b\u2029c")", R"("a\u2028b\u2029c")"},
      {"separators written raw", "\"\xE2\x80\xA8\xE2\x80\xA9\"", R"("\u2028\u2029")"},
      {"neighbours of the separators", "\"\xE2\x80\xA7\xE2\x80\xAA\xE2\x82\xAC\xE2\"",
       "\"\xE2\x80\xA7\xE2\x80\xAA\xE2\x82\xAC\xE2\""},
      {"other characters as they are", R"("é\u00e9😀\ud83d\ude00")",
       "\"\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80\""},
      {"members sorted", R"({"b":1,"a":2,"c":3})", R"({"a":2,"b":1,"c":3})"},
      // By UTF-8 bytes: U+FFFF (EF BF BF) sorts before U+1F600 (F0 ...),
      // although UTF-16 order would put the emoji first.
      {"members sorted by bytes", R"({"é":1,"z":2,"Z":3,"":4,"\uffff":5,"😀":6,"a":7})",
       "{\"\":4,\"Z\":3,\"a\":7,\"z\":2,\"\xC3\xA9\":1,\"\xEF\xBF\xBF\":5,\"\xF0\x9F\x98\x80\":6}"},
      {"names escaped", R"({"<":1,"\n":2})", R"({"\n":2,"\u003c":1})"},
      {"nested", R"({"b":[{"d":1,"c":[2,{"f":0,"e":0}]}],"a":{"y":null,"x":true}})",
       R"({"a":{"x":true,"y":null},"b":[{"c":[2,{"e":0,"f":0}],"d":1}]})"},
      {"empty containers", R"({"a":[],"b":{},"c":[[],{}]})", R"({"a":[],"b":{},"c":[[],{}]})"},
      {"repeated name", R"({"a":1,"b":0,"a":2})", R"({"a":2,"b":0})"},
      {"array order kept", "[2,1]", "[2,1]"},
      {"too large", "[1, 1e400]", "error: number 1e400 does not fit in float64"},
      {"too large negative, nested", R"({"a":{"b":[-1.7976931348623159e308]}})",
       "error: number -1.7976931348623159e308 does not fit in float64"},
      {"largest double", "1.7976931348623158e308", "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonicalOf(c.text), c.expected);
  }
}

// Objects of more than kIndexedObjectSize members are written through their
// name order, smaller ones through a sort of their own; hand-made objects
// carry no order at all. All must give the same text.
TEST(CanonicalTest, LargeObjectsSortLikeSmallOnes) {
  // A fixed seed draws the same names on each run, so a failure can be repeated.
  std::mt19937 rng(1);
  for (int count : {5, 32, 33, 300}) {
    SCOPED_TRACE(count);
    // std::map orders std::string keys by unsigned bytes, the order the writer must produce.
    // Assigning through [] also lets a later duplicate replace an earlier one, which matters
    // because the random names can repeat.
    std::map<std::string, int> model;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      std::string name = "n";
      name += std::to_string(rng() % 100000);
      names.push_back(name);
    }
    std::string text = "{";
    // The comma depends on out starting with a single opening brace: a length above 1 means a
    // member is already there. Member n7 with value 3 becomes "n7":[3].
    auto addMember = [](std::string& out, const std::string& name, int value) {
      if (out.size() > 1) out += ',';
      out.append("\"").append(name).append("\":[").append(std::to_string(value)).append("]");
    };
    for (int i = 0; i < count; ++i) {
      addMember(text, names[i], i);
      model[names[i]] = i;
    }
    text += "}";
    std::string expected = "{";
    for (const auto& [name, value] : model) addMember(expected, name, value);
    expected += "}";
    EXPECT_EQ(canonicalOf(text), expected);

    Result<std::unique_ptr<Document>> doc = decode(text);
    ASSERT_TRUE(doc.ok());
    // Both doc and reversed stay in scope until the text is written, so whatever the copied
    // members refer to still exists then.
    std::vector<Member> reversed(doc.value()->root().members().begin(), doc.value()->root().members().end());
    std::reverse(reversed.begin(), reversed.end());
    Result<std::string> handMade = canonicalJsonText(Value::makeObject(reversed.data(), reversed.size()));
    ASSERT_TRUE(handMade.ok());
    EXPECT_EQ(handMade.value(), expected);
  }
}

TEST(CanonicalTest, DeepValuesNeedNoRecursion) {
  const int depth = syntax::kMaxNesting;
  std::string arrays = std::string(depth, '[') + std::string(depth, ']');
  EXPECT_EQ(canonicalOf(arrays), arrays);

  // Writing b before a at each level forces a reorder around the nested value. At depth 2,
  // {"b":1,"a":{"b":1,"a":0}} must become {"a":{"a":0,"b":1},"b":1}, so the writer has to come
  // back to the outer object after finishing the inner one.
  std::string objects, expected;
  for (int i = 0; i < depth; ++i) {
    objects += "{\"b\":1,\"a\":";
    expected += "{\"a\":";
  }
  objects += "0";
  expected += "0";
  for (int i = 0; i < depth; ++i) {
    objects += "}";
    expected += ",\"b\":1}";
  }
  EXPECT_EQ(canonicalOf(objects), expected);
}

}  // namespace
}  // namespace vmfv::json
