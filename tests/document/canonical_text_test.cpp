// Canonical texts read from the document text: they must agree with the
// canonical text of the decoded value (the later of two equal names holding),
// honour the length limit to the byte, and tell apart a number no double
// holds and a text that is not a whole value.
#include "validation/document/canonical_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "validation/json/canonical.h"
#include "validation/json/value.h"

namespace vmfv::document {
namespace {

// The text in an allocation of exactly its size (reads past it are caught
// by AddressSanitizer).
struct ExactText {
  explicit ExactText(const std::string& text) : bytes(new char[text.size() + 1]), size(text.size()) {
    std::copy(text.begin(), text.end(), bytes.get());
  }
  std::string_view view() const { return {bytes.get(), size}; }
  std::unique_ptr<char[]> bytes;
  size_t size;
};

CanonicalStatus canonical(const std::string& text, std::string& out, size_t limit = SIZE_MAX) {
  ExactText exact(text);
  TextReader r(exact.view());
  return writeCanonicalText(r, r.firstValue(), out, limit);
}

std::string decodedCanonical(const std::string& text) {
  Result<std::unique_ptr<json::Document>> doc = json::decode(text);
  if (!doc.ok()) return "decode error: " + doc.message();
  Result<std::string> out = json::canonicalJsonText(doc.value()->root());
  return out.ok() ? out.value() : "error: " + out.message();
}

// Agreement with the decoded value, and the limit exact at every length:
// kOk from the text's own length up, kTooLong below it.
void expectAgreementAtEveryLimit(const std::string& text) {
  SCOPED_TRACE(text.size() > 300 ? text.substr(0, 300) + "..." : text);
  const std::string expected = decodedCanonical(text);
  std::string out;
  ASSERT_EQ(canonical(text, out), CanonicalStatus::kOk);
  ASSERT_EQ(out, expected);
  std::vector<size_t> limits;
  if (expected.size() <= 600) {
    for (size_t limit = 0; limit <= expected.size() + 1; ++limit) limits.push_back(limit);
  } else {
    limits = {0, 1, expected.size() / 2, expected.size() - 1, expected.size(), expected.size() + 1};
  }
  for (size_t limit : limits) {
    const CanonicalStatus s = canonical(text, out, limit);
    if (limit >= expected.size()) {
      EXPECT_EQ(s, CanonicalStatus::kOk) << "limit " << limit;
      EXPECT_EQ(out, expected) << "limit " << limit;
    } else {
      EXPECT_EQ(s, CanonicalStatus::kTooLong) << "limit " << limit << " of " << expected.size();
    }
  }
}

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CanonicalText, AgreesWithTheDecodedValueAtEveryLimit) {
  const std::string long1 = std::string(40, 'x');
  const std::vector<std::string> texts = {
      "null", "true", "false", " 0 ", "-0", "1.0", "1e0", "0.1e1", "10E-1", "-0.0e5", "1e21", "1.5e-7",
      "123456789012345678901234567890", "0.30000000000000004", "1e-400",
      R"("")", R"("a\"b\\c\/d")", R"("\b\f\n\r\t\u0001\u001f")", R"("<&>\u003c")", R"("\u2028\u2029")",
      "\"\xC3\xA9\\u00e9\xF0\x9F\x98\x80\\ud83d\\ude00\"",
      "[]", "{}", "[[],{},[{}]]", "[1, 1.0, \"1\", [1e0]]",
      R"({"b": 1, "a": 2, "c": {"z": [], "y": null}})",
      R"({"\u0062": 1, "a": 2})",
      R"({"é": 1, "e": 2, "z": 3, "": 4, "a\"": 5})",
      // A name again: the later value holds, in the earlier one's place or not.
      R"({"a": 1, "a": 2})",
      R"({"a": 1, "b": 2, "a": 3})",
      R"({"a": {"x": 1}, "\u0061": [2]})",
      // The long first member replaced by a short later one of the same name.
      "{\"a\": \"" + long1 + "\", \"b\": 1, \"a\": 2}",
      "{\"a\": [\"" + long1 + "\", \"" + long1 + "\"], \"a\": 0}",
      "{\"k\": {\"a\": \"" + long1 + "\", \"a\": 1}, \"j\": 2}",
      "[{\"a\": \"" + long1 + "\"}, {\"a\": \"" + long1 + "\", \"a\": null}]",
      // The short first member replaced by a long later one.
      "{\"a\": 1, \"a\": \"" + long1 + "\"}",
  };
  for (const std::string& text : texts) expectAgreementAtEveryLimit(text);
}

TEST(CanonicalText, LargeObjectsAndManyReplacedMembers) {
  // More members than a linear search serves, with names repeated.
  std::string wide = "{";
  for (int i = 0; i < 40; ++i) wide += "\"m" + std::to_string(i % 25) + "\": " + std::to_string(i) + ",";
  wide += "\"m3\": [1]}";
  expectAgreementAtEveryLimit(wide);
  // Replaced members whose texts add up to far more than what is kept.
  std::string replaced = "{";
  for (int i = 0; i < 30; ++i) replaced += "\"a\": \"" + std::string(300, static_cast<char>('a' + i % 26)) + "\", ";
  replaced += "\"b\": 1, \"a\": 2}";
  expectAgreementAtEveryLimit(replaced);
}

TEST(CanonicalText, RandomValuesAgree) {
  std::mt19937 random(7);
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const char* const scalars[] = {"0", "-0", "1.50", "2e3", "-7", "0.1e1", "\"a\"", "\"\\u0061\"", "\"\xC3\xA9\"",
                                 "null", "true", "\"<\"", "\"\\n\""};
  const char* const names[] = {"a", "\\u0061", "b", "\xC3\xA9", "", "c\\\"", "aa"};
  std::function<std::string(int)> value = [&](int depth) -> std::string {
    const unsigned k = below(depth > 3 ? 1 : 3);
    if (k == 0) return scalars[below(std::size(scalars))];
    std::string out(1, k == 1 ? '[' : '{');
    const unsigned n = below(5);
    for (unsigned i = 0; i < n; ++i) {
      if (i > 0) out += below(2) ? "," : " , ";
      if (k == 2) out += std::string("\"") + names[below(std::size(names))] + "\":";
      out += value(depth + 1);
    }
    return out + (k == 1 ? ']' : '}');
  };
  for (int i = 0; i < 300; ++i) expectAgreementAtEveryLimit(value(0));
}

TEST(CanonicalText, NumbersNoDoubleHoldsHaveNoText) {
  for (const std::string text : {"1e400", "-1e400", "[1, [2, 1e309]]", R"({"a": {"b": 1E+999}})"}) {
    SCOPED_TRACE(text);
    std::string out;
    EXPECT_EQ(canonical(text, out), CanonicalStatus::kNoText);
  }
}

TEST(CanonicalText, TextsThatAreNotWholeValuesAreMalformed) {
  for (const std::string text : {"[1,", "[1 2]", R"({"a": 1)", R"({"a" 1})", R"({"a": })", "\"abc", "tru",
                                 "-", "1.", "[\"a\"", R"({"a": [1, {"b": "c)", "x", "]"}) {
    SCOPED_TRACE(text);
    std::string out;
    EXPECT_EQ(canonical(text, out), CanonicalStatus::kMalformed);
  }
  // No value at all.
  std::string out;
  ExactText exact(" ");
  TextReader r(exact.view());
  EXPECT_EQ(writeCanonicalText(r, r.firstValue(), out), CanonicalStatus::kMalformed);
}

TEST(CanonicalText, TenThousandLevelsDeep) {
  constexpr size_t kDepth = 10000;
  const std::string arrays = repeat("[", kDepth) + "1.0" + repeat("]", kDepth);
  std::string out;
  ASSERT_EQ(canonical(arrays, out), CanonicalStatus::kOk);
  EXPECT_EQ(out, repeat("[", kDepth) + "1" + repeat("]", kDepth));
  EXPECT_EQ(canonical(arrays, out, 2 * kDepth), CanonicalStatus::kTooLong);
  EXPECT_EQ(canonical(arrays, out, 2 * kDepth + 1), CanonicalStatus::kOk);

  const std::string objects = repeat("{\"b\":0,\"a\":", kDepth) + "null" + repeat("}", kDepth);
  ASSERT_EQ(canonical(objects, out), CanonicalStatus::kOk);
  EXPECT_EQ(out, repeat("{\"a\":", kDepth) + "null" + repeat(",\"b\":0}", kDepth));
  EXPECT_EQ(canonical(objects, out, out.size() - 1), CanonicalStatus::kTooLong);

  const std::string cut = repeat("[", kDepth) + "1" + repeat("]", kDepth - 1);
  EXPECT_EQ(canonical(cut, out), CanonicalStatus::kMalformed);
}

}  // namespace
}  // namespace vmfv::document
