// The validator's measurements must agree with the slow, general
// definitions: scalar canonical texts and uniqueItems keys against
// json::canonicalJsonText of the decoded value, repeat finding against a
// pairwise reference.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "validation/json/canonical.h"
#include "validation/json/value.h"
#include "validation/document/text_reader.h"
#include "validation/validator/internal/item_keys.h"

namespace vmfv::validator::internal {
namespace {

std::unique_ptr<json::Document> decoded(const std::string& text) {
  Result<std::unique_ptr<json::Document>> doc = json::decode(text);
  EXPECT_TRUE(doc.ok()) << text << ": " << doc.message();
  return doc.ok() ? std::move(doc.value()) : nullptr;
}

TEST(IsWholeNumber, ExactValueDecides) {
  const std::pair<const char*, bool> cases[] = {
      {"0", true},      {"-0", true},      {"17", true},    {"1.0", true},     {"-2.000", true},
      {"1e2", true},    {"1.5e1", true},   {"1E+2", true},  {"150e-1", true},  {"1e400", true},
      {"1.5", false},   {"1e-1", false},   {"0.01", false}, {"-2.0001", false}, {"15e-1", false},
      {"1.25e1", false},
  };
  for (const auto& [text, whole] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(isWholeNumber(text), whole);
  }
}

TEST(WriteScalarCanonical, AgreesWithTheGeneralDefinition) {
  const char* const texts[] = {
      "null", "true", "false", "0", "-0", "7", "-123456789012345", "1234567890123456",
      "12345678901234567890", "1.0", "2.50", "1e2", "1E21", "1e-7", "0.1", "-0.0", "5e-324",
      R"("plain")", R"("")", R"("quote\"d")", R"("back\\slash")", R"("a<b>&c")",
      R"("line\nbreak\ttab\u0001")", R"("\u00e9t\u00e9")", R"("\u2028\u2029")",
      R"("\ud83d\ude00")",
  };
  std::string out = "left over from before";
  std::string scratch;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::unique_ptr<json::Document> doc = decoded(text);
    ASSERT_NE(doc, nullptr);
    Result<std::string> expected = json::canonicalJsonText(doc->root());
    ASSERT_TRUE(expected.ok()) << expected.message();
    document::TextReader reader(text);
    const document::ValueKind kind = document::kindAt(text[0]);
    std::string_view scalar = text;
    if (kind == document::ValueKind::kString) {
      document::RawString raw;
      ASSERT_NE(reader.stringEnd(text, raw), nullptr);
      scalar = document::decodeString(raw, scratch);
    }
    ASSERT_TRUE(writeScalarCanonical(kind, scalar, out));
    EXPECT_EQ(out, expected.value());
  }
}

TEST(WriteScalarCanonical, NumberBeyondDoubleRangeHasNone) {
  for (const char* text : {"1e400", "-1e400"}) {
    std::string out;
    EXPECT_FALSE(writeScalarCanonical(document::ValueKind::kNumber, text, out)) << text;
  }
}

// A value written back compactly, names and numbers as they were written.
std::string writtenText(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::kNumber: return std::string(v.number());
    case json::Kind::kArray: {
      std::string out = "[";
      for (const json::Value& e : v.elements()) out += writtenText(e) + ",";
      return out + "]";
    }
    default: {
      Result<std::string> t = json::canonicalJsonText(v);
      return t.ok() ? t.value() : "?";
    }
  }
}

// Pairwise reference: for each j, the latest i < j with the same canonical
// text (numbers beyond the double range compared by their text).
std::vector<std::pair<uint64_t, uint64_t>> referencePairs(std::span<const json::Value> elements) {
  std::vector<std::string> texts;
  for (const json::Value& e : elements) {
    // A value holding a number beyond the double range has no canonical
    // text: it equals only values written the same way.
    Result<std::string> t = json::canonicalJsonText(e);
    texts.push_back(t.ok() ? t.value() : "no text " + writtenText(e));
  }
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  for (size_t j = 1; j < texts.size(); ++j) {
    for (size_t i = j; i-- > 0;) {
      if (texts[i] == texts[j]) {
        pairs.emplace_back(i, j);
        break;
      }
    }
  }
  return pairs;
}

TEST(ItemKeys, SmallAndLargeArraysAgreeWithPairwiseComparison) {
  // Values that are equal across kinds of writing, and ones that only look alike.
  const std::vector<std::string> pool = {
      "1", "1.0", "1e0", "\"1\"", "-0", "0", "null", "\"null\"", "true", "\"a<\"", "\"a\\u003c\"",
      "[1,2]", "[2,1]", "{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1.0}", "1e400", "10e399", "2.5",
      "2.50", "\"\\u00e9\"", "\"\xC3\xA9\"", "12345678901234567", "12345678901234568",
      "[[1e400]]", "[[2e400]]", "{\"a\":1,\"a\":2}", "{\"a\":2}",
  };
  ItemKeys keys;
  for (size_t length : {2u, 5u, 24u, 25u, 200u}) {
    std::string text = "[";
    for (size_t i = 0; i < length; ++i) {
      if (i != 0) text += ",";
      text += pool[(i * 7 + i / 3) % pool.size()];
    }
    text += "]";
    SCOPED_TRACE(text);
    std::unique_ptr<json::Document> doc = decoded(text);
    ASSERT_NE(doc, nullptr);
    document::TextReader reader(text);
    keys.clear();
    document::ElementCursor elements(reader, text.data());
    while (elements.next()) {
      const char* end = reader.valueEnd(elements.value());
      ASSERT_NE(end, nullptr);
      ASSERT_TRUE(keys.add(reader, elements.value(), end));
      elements.finishValue(end);
    }
    std::vector<std::pair<uint64_t, uint64_t>> found;
    keys.findRepeats([&](uint64_t i, uint64_t j) { found.emplace_back(i, j); });
    EXPECT_EQ(found, referencePairs(doc->root().elements()));
  }
}

}  // namespace
}  // namespace vmfv::validator::internal
