/*
 * Decodes JSON texts and checks the resulting trees, the failure messages, the lifetime of the
 * strings and the memory used. Small cases go through decodeToText, which decodes a text and has
 * describe print the tree back, so one string comparison covers kinds, order and content, or the
 * error. The other tests hold the Document themselves and look at its members, lookups, name order
 * and nesting. Values and string views borrow from the Document, so the Result that owns it has to
 * stay in scope while they are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/path_rules.h"
#include "syntax/scanner.h"
#include "testrun/process.h"
#include "validation/json/value.h"

namespace vmfv::json {
namespace {

// The memory test below counts on this size: its limit of ten bytes per byte of text assumes 16
// bytes per value.
static_assert(sizeof(Value) == 16, "a Value is two words");
static_assert(sizeof(Member) == 32, "a Member is a name and a Value");

// The tree as written: members in stored order, numbers as written, strings
// with only '"' and '\\' escaped. Tests use shallow trees, so recursion is fine.
std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::kNull: return "null";
    case Kind::kBoolean: return v.boolean() ? "true" : "false";
    case Kind::kNumber: return std::string(v.number());
    case Kind::kString: {
      std::string out = "\"";
      for (char c : v.string()) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
      }
      return out + "\"";
    }
    case Kind::kArray: {
      std::string out = "[";
      for (const Value& e : v.elements()) {
        // Longer than the opening bracket means an element has been written already. This holds
        // because describe never returns an empty text: even an empty string prints as two quotes.
        if (out.size() > 1) out += ",";
        out += describe(e);
      }
      return out + "]";
    }
    case Kind::kObject: {
      std::string out = "{";
      for (const Member& m : v.members()) {
        if (out.size() > 1) out += ",";
        // The name is wrapped in a string Value so that it gets the same quoting and escaping as
        // string values.
        out += describe(Value::makeString(m.name)) + ":" + describe(m.value);
      }
      return out + "}";
    }
  }
  // Reached only if kind() returns something outside the enumeration. The switch has no default,
  // so a compiler can warn when a new Kind is not handled.
  return "?";
}

// Puts success and failure into one string, so both fit in the same table. They cannot be
// confused: a decoded string starts with a quote, and no other printed value starts with "error:
// ".
std::string decodeToText(const std::string& text) {
  Result<std::unique_ptr<Document>> doc = decode(text);
  if (!doc.ok()) return "error: " + doc.message();
  // The text is built before doc goes out of scope and frees the tree, so the returned string
  // refers to nothing in it.
  return describe(doc.value()->root());
}

TEST(DecodeTest, BuildsTheTree) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"scalars", "[null, true, false, \"s\", 0]", "[null,true,false,\"s\",0]"},
      {"numbers keep their text", "[-0, 1.50, 1E+2, 0.0e-0, 123456789012345678901234567890]",
       "[-0,1.50,1E+2,0.0e-0,123456789012345678901234567890]"},
      {"members keep document order", "{\"b\":1,\"a\":[],\"c\":{}}", "{\"b\":1,\"a\":[],\"c\":{}}"},
      {"nested", "{\"a\":[{\"b\":[[]]},{}],\"c\":null}", "{\"a\":[{\"b\":[[]]},{}],\"c\":null}"},
      {"whitespace", " \t\r\n[ 1 , { \"a\" : 2 } ]\n", "[1,{\"a\":2}]"},
      {"top-level string", "\"x\"", "\"x\""},
      {"top-level number", "42", "42"},
      {"top-level literal", "false", "false"},
      {"empty name", "{\"\":1}", "{\"\":1}"},
      {"repeat keeps the later value at the first place", "{\"a\":1,\"b\":2,\"a\":3}", "{\"a\":3,\"b\":2}"},
      {"three times", "{\"a\":1,\"a\":2,\"a\":[3]}", "{\"a\":[3]}"},
      {"repeat of a container", "{\"a\":{\"x\":1,\"x\":2},\"a\":{\"y\":3}}", "{\"a\":{\"y\":3}}"},
      {"repeat inside a kept value", "{\"a\":{\"x\":1,\"x\":2}}", "{\"a\":{\"x\":2}}"},
      // Same length, first and last byte: the names clash in the quick test.
      {"look-alike names stay apart", "{\"a1b\":1,\"a2b\":2,\"a1b\":3,\"a3b\":4}",
       "{\"a1b\":3,\"a2b\":2,\"a3b\":4}"},
      {"escaped name repeats a plain one", "{\"a\":1,\"\\u0061\":2}", "{\"a\":2}"},
      {"escapes", R"(["\"\\\/\b\f\n\r\t"])", "[\"\\\"\\\\/\b\f\n\r\t\"]"},
      {"unicode escape", R"(["\u00e9\u20AC"])", "[\"\xC3\xA9\xE2\x82\xAC\"]"},
      {"surrogate pair", R"(["\ud83d\ude00"])", "[\"\xF0\x9F\x98\x80\"]"},
      {"lone high surrogate", R"(["\ud800x"])", "[\"\xEF\xBF\xBDx\"]"},
      {"lone low surrogate", R"(["\udc00"])", "[\"\xEF\xBF\xBD\"]"},
      {"high then non-low escape", R"(["\ud800\u0041"])", "[\"\xEF\xBF\xBD" "A\"]"},
      {"raw bytes pass unchanged", "[\"\xFF\x7F\"]", "[\"\xFF\x7F\"]"},
      // Only the first value is read.
      {"object then text", "{} trailing", "{}"},
      {"array then text", "[1]x", "[1]"},
      {"scalar, space, text", "1 x", "1"},
      {"string, space, string", "\"a\" \"b\"", "\"a\""},
      // Failures.
      {"empty", "", "error: EOF"},
      {"whitespace only", " \n\t", "error: EOF"},
      {"cut in array", "[1,", "error: unexpected EOF"},
      {"cut after key", "{\"a\"", "error: unexpected EOF"},
      {"cut in string", "\"abc", "error: unexpected EOF"},
      {"cut in literal", "tru", "error: unexpected EOF"},
      {"cut after minus", "-", "error: unexpected EOF"},
      {"scalar glued to text", "1x", "error: invalid character 'x' after top-level value"},
      {"trailing comma", "[1,]", "error: invalid character ']' looking for beginning of value"},
      {"comma before brace", "{\"a\":1,}",
       "error: invalid character '}' looking for beginning of object key string"},
      {"control byte in string", "\"a\nb\"", "error: invalid character '\\n' in string literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeToText(c.text), c.expected);
  }
}

TEST(DecodeTest, PlainStringsAndNumbersStayInTheSource) {
  // In this raw literal \n and \t are two characters each, JSON escapes that the decoder has to
  // turn into one byte.
  Result<std::unique_ptr<Document>> doc = decode(R"({"plain":"abc","esc\n":"a\tb","n":12.5})");
  ASSERT_TRUE(doc.ok()) << doc.message();
  const Document& d = *doc.value();
  const std::string_view source = d.source();
  // Tests where the view points, not what it says: both its ends must lie within the source, and
  // an end equal to the end of the source still counts as inside.
  auto inSource = [&](std::string_view s) {
    return s.data() >= source.data() && s.data() + s.size() <= source.data() + source.size();
  };
  const std::span<const Member> m = d.root().members();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(inSource(m[0].name));
  EXPECT_TRUE(inSource(m[0].value.string()));
  EXPECT_EQ(m[1].name, "esc\n");
  // The source holds a backslash and an n where the name holds one newline byte, so no slice of
  // the source could serve as this name.
  EXPECT_FALSE(inSource(m[1].name));
  EXPECT_EQ(m[1].value.string(), "a\tb");
  EXPECT_TRUE(inSource(m[2].value.number()));
}

TEST(DecodeTest, FindLooksUpMembers) {
  // The name a is repeated, so lookup must give the later value, 4. The empty name is an ordinary
  // key and must be found too.
  Result<std::unique_ptr<Document>> doc = decode(R"({"a":1,"b":[2],"":3,"a":4})");
  ASSERT_TRUE(doc.ok());
  const Value& root = doc.value()->root();
  ASSERT_NE(root.find("a"), nullptr);
  EXPECT_EQ(root.find("a")->number(), "4");
  EXPECT_TRUE(root.find("b")->isArray());
  EXPECT_EQ(root.find("")->number(), "3");
  EXPECT_EQ(root.find("c"), nullptr);
  // The trailing space makes this a different name, so a lookup that compared only a prefix would
  // fail here.
  EXPECT_EQ(root.find("a "), nullptr);
  EXPECT_EQ(root.find("b")->find("a"), nullptr);  // not an object
}

// Objects beyond kIndexedObjectSize carry a name order. Compare them with a
// model: first-appearance order, last value, every name found, none invented.
TEST(DecodeTest, LargeObjectsMatchAModel) {
  // The fixed seed makes the generator produce the same numbers on every run, so a failure can be
  // repeated.
  std::mt19937 rng(7);
  for (size_t count : {size_t{kIndexedObjectSize}, size_t{kIndexedObjectSize} + 1, size_t{40}, size_t{1000}}) {
    for (bool repeats : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (repeats ? " with repeats" : ""));
      std::vector<std::string> names;
      // 10007 is prime, so the remainders are distinct for every count used here, and they come
      // out of order: k0, k7919, k5831, k3743. Document order and name order therefore differ.
      for (size_t i = 0; i < count; ++i) names.push_back("k" + std::to_string(i * 7919 % 10007));
      // With 40 names, places 39 down to 30 receive the names from places 0, 2, up to 18. The
      // sources lie below the overwritten places, so exactly ten names occur twice.
      if (repeats) {
        // Repeat a quarter of the names; for 40 members this leaves 30
        // distinct ones, below the indexed size.
        for (size_t i = 0; i < count / 4; ++i) names[count - 1 - i] = names[i * 2];
      }
      std::string text = "{";
      std::vector<std::string> firstOrder;
      std::map<std::string, std::string> lastValue;
      for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ",";
        // The value is the member's position, which tells repeats apart: with 40 names k0 is
        // written with 0 and again with 39, and 39 must win.
        text += "\"" + names[i] + "\":" + std::to_string(i);
        // This check must come before the assignment below, because operator[] inserts the name
        // and would make each one look already seen.
        if (!lastValue.count(names[i])) firstOrder.push_back(names[i]);
        lastValue[names[i]] = std::to_string(i);
      }
      text += "}";

      Result<std::unique_ptr<Document>> doc = decode(text);
      ASSERT_TRUE(doc.ok()) << doc.message();
      const Value& root = doc.value()->root();
      // Stops the test on a mismatch, since the loop below indexes members() by the model's size.
      ASSERT_EQ(root.size(), firstOrder.size());
      for (size_t i = 0; i < firstOrder.size(); ++i) {
        EXPECT_EQ(root.members()[i].name, firstOrder[i]);
        EXPECT_EQ(root.members()[i].value.number(), lastValue[firstOrder[i]]);
      }
      std::vector<std::string> shuffled = firstOrder;
      std::shuffle(shuffled.begin(), shuffled.end(), rng);
      for (const std::string& name : shuffled) {
        const Value* v = root.find(name);
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->number(), lastValue[name]);
      }
      // The remainders end at 10006, so k10008 is never generated. The others try the ends of the
      // order ("" sorts before every name, "zz" after), a bare prefix, and a name with one byte
      // too many.
      for (const char* absent : {"", "k", "k10008", "zz", "k0 "}) EXPECT_EQ(root.find(absent), nullptr) << absent;

      const std::span<const uint32_t> order = root.memberOrder();
      // size() counts distinct names, so what decides is the count after repeats are merged, not
      // the number of members written.
      if (root.size() > kIndexedObjectSize) {
        ASSERT_EQ(order.size(), root.size());
        for (size_t i = 1; i < order.size(); ++i) {
          // The order holds positions in members(), sorted by name as text. For k0, k7919 and
          // k5831 alone it would be 0, 2, 1. Strictly less also rules out a position listed twice.
          EXPECT_LT(root.members()[order[i - 1]].name, root.members()[order[i]].name);
        }
      } else {
        EXPECT_TRUE(order.empty());
      }
    }
  }
}

TEST(DecodeTest, DeepNestingWithinTheLimit) {
  const int depth = syntax::kMaxNesting;
  struct Shape {
    const char* name;
    std::string open, close;
  };
  for (const Shape& s : {Shape{"arrays", "[", "]"}, Shape{"objects", "{\"k\":", "}"}}) {
    SCOPED_TRACE(s.name);
    std::string text;
    // For objects and a depth of 2 the finished text would be {"k":{"k":0}}. The innermost 0 is no
    // container, so the nesting is exactly the limit.
    for (int i = 0; i < depth; ++i) text += s.open;
    text += "0";
    for (int i = 0; i < depth; ++i) text += s.close;
    Result<std::unique_ptr<Document>> doc = decode(text);
    ASSERT_TRUE(doc.ok()) << doc.message();
    // Walk down without recursion; the document is then freed the same way.
    const Value* v = &doc.value()->root();
    int levels = 0;
    while (v->isArray() || v->isObject()) {
      // Checked before the first child is taken below, which would be out of range in an empty
      // container.
      ASSERT_EQ(v->size(), 1u);
      v = v->isArray() ? &v->elements()[0] : &v->members()[0].value;
      ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(v->number(), "0");
  }
}

TEST(DecodeTest, OneLevelTooDeepFails) {
  // One bracket more than the limit and none closed: the expected message shows that the depth is
  // reported at the extra bracket, ahead of the missing end.
  const std::string text(syntax::kMaxNesting + 1, '[');
  Result<std::unique_ptr<Document>> doc = decode(text);
  ASSERT_FALSE(doc.ok());
  EXPECT_EQ(doc.message(), "invalid character '[' exceeded max depth");
}

TEST(DecodeTest, KeptTextsOutliveLaterAllocations) {
  Result<std::unique_ptr<Document>> doc = decode("[1]");
  ASSERT_TRUE(doc.ok());
  Document& d = *doc.value();
  std::string original = "kept text";
  const std::string_view kept = d.keep(original);
  // The new text is also nine characters long, so it fits the existing buffer. A view that still
  // pointed into original would now read "changed!!".
  original.assign("changed!!");
  std::vector<std::string_view> more;
  // Each string passed in is a temporary that dies with the statement, so its view stays valid
  // only if the document holds its own copy. The 10000 texts come to 1,000,000 bytes, enough to
  // make the storage grow repeatedly.
  for (int i = 0; i < 10000; ++i) more.push_back(d.keep(std::string(100, static_cast<char>('a' + i % 26))));
  EXPECT_EQ(kept, "kept text");
  EXPECT_EQ(more.front(), std::string(100, 'a'));
  // 9999 % 26 is 15, so the last text consists of the letter p.
  EXPECT_EQ(more.back(), std::string(100, static_cast<char>('a' + 9999 % 26)));
}

// Decoding costs the tree and little more: a value takes 16 bytes, so a
// text of two-byte values (the densest there is) comes to eight times its
// size, plus four bytes per container on the way; never a second copy of the
// values gathered before their container closes.
TEST(DecodeTest, MemoryIsAFewTimesTheText) {
  std::string text = "[0";
  // Reserved up front because growing the buffer would hold two copies for a moment and raise the
  // peak before it is first read, hiding part of what decoding takes.
  text.reserve(size_t{32} << 20);
  while (text.size() < (size_t{32} << 20) - 2) text += ",0";
  text += "]";
  // Under Wine the working set of a Windows program is mostly Wine's.
  if (kNativePathStyle != PathStyle::kPosix) GTEST_SKIP() << "measured where the system tells our own memory";
  // A peak never falls, so it is read once the text exists; the difference taken later then counts
  // only what decoding adds above it.
  const uint64_t before = testrun::ownPeakResidentBytes();
  ASSERT_GT(before, 0u);
  // Saved now because text is moved into decode below and its size can't be relied on afterwards.
  const size_t size = text.size();
  Result<std::unique_ptr<Document>> doc = decode(std::move(text));
  ASSERT_TRUE(doc.ok()) << doc.message();
  // n zeros take 2n + 1 bytes with commas and brackets, so halving and rounding down gives n:
  // 33554431 bytes hold 16777215 values.
  EXPECT_EQ(doc.value()->root().size(), size / 2);
  const uint64_t grown = testrun::ownPeakResidentBytes() - before;
  // The values alone take 16 bytes for every two of text, a factor of eight; the limit of ten
  // leaves twice the text's size for everything else.
  EXPECT_LT(grown, 10 * size) << "bytes of memory per byte of text: " << static_cast<double>(grown) / size;
}

}  // namespace
}  // namespace vmfv::json
