// Reading values where they lie: where each value ends, strings and their
// escapes, the member and element cursors, and texts that are not what the
// syntax check accepted (cut short, changed), which must answer nullptr or
// ok() == false without reading past the text.
#include "validation/document/text_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vmfv::document {
namespace {

// The text in an allocation of exactly its size, so that AddressSanitizer
// sees any read past its end.
class ExactText {
 public:
  explicit ExactText(std::string_view text) : bytes_(new char[text.size() + (text.empty() ? 1 : 0)]), size_(text.size()) {
    std::copy(text.begin(), text.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

// The text of the value starting at the first non-blank byte, or "<null>".
std::string firstValueText(std::string_view text) {
  ExactText exact(text);
  TextReader r(exact.view());
  const char* v = r.firstValue();
  if (v == nullptr) return "<no value>";
  const char* end = r.valueEnd(v);
  if (end == nullptr) return "<null>";
  return std::string(v, static_cast<size_t>(end - v));
}

TEST(TextReader, ValueEndsJustPastEachKindOfValue) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"null,", "null"},
      {"  true ]", "true"},
      {"false}", "false"},
      {"0,", "0"},
      {"-0.5e+10 ", "-0.5e+10"},
      {"12E-3]", "12E-3"},
      {R"("")", R"("")"},
      {R"("a\"b\\" ,)", R"("a\"b\\")"},
      {R"("\\")", R"("\\")"},
      {R"("\u0022]" ])", R"("\u0022]")"},
      {"[] ,", "[]"},
      {"{}]", "{}"},
      {R"([1, [2, {"a": "]}"}], 3] , 4)", R"([1, [2, {"a": "]}"}], 3])"},
      {R"({"a\"]": [{"}": "\\"}]} x)", R"({"a\"]": [{"}": "\\"}]})"},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\"", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(firstValueText(c.text), c.value);
  }
}

TEST(TextReader, MalformedTextsAnswerNullInsideTheText) {
  // Each cut short or changed where a well-formed document could not be.
  const char* const texts[] = {
      "nul", "tru", "fals", "nulx", "-", "-a", "1.", "1.e5", "1e", "1e+", "01x" /* the number is 0 */,
      "\"abc", "\"abc\\", "\"abc\\\"", "\"a\x01\"", "[1, 2", "{\"a\": [1}", "[\"]\"", "{\"a\": \"}",
      "[[[[[[", "x", "]",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string got = firstValueText(text);
    if (std::string_view(text) == "01x") {
      EXPECT_EQ(got, "0");
    } else {
      EXPECT_EQ(got, "<null>");
    }
  }
  EXPECT_EQ(firstValueText(""), "<no value>");
  EXPECT_EQ(firstValueText(" \t\r\n"), "<no value>");
}

TEST(TextReader, StringEndGivesRawBytesAndWhetherTheyHoldEscapes) {
  struct Case {
    const char* text;
    const char* raw;
    bool escaped;
    const char* decoded;
  };
  const Case cases[] = {
      {R"("plain")", "plain", false, "plain"},
      {R"("")", "", false, ""},
      {R"("a\nb")", R"(a\nb)", true, "a\nb"},
      {R"("\"\\\/\b\f\r\t")", R"(\"\\\/\b\f\r\t)", true, "\"\\/\b\f\r\t"},
      {R"("\u00e9\u00E9")", R"(\u00e9\u00E9)", true, "\xC3\xA9\xC3\xA9"},
      {R"("\ud83d\ude00")", R"(\ud83d\ude00)", true, "\xF0\x9F\x98\x80"},
      {"\"\xE6\x97\xA5\"", "\xE6\x97\xA5", false, "\xE6\x97\xA5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExactText exact(c.text);
    TextReader r(exact.view());
    RawString s;
    const char* end = r.stringEnd(r.firstValue(), s);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end, r.end());
    EXPECT_EQ(s.raw, c.raw);
    EXPECT_EQ(s.escaped, c.escaped);
    std::string scratch;
    EXPECT_EQ(decodeString(s, scratch), c.decoded);
  }
}

TEST(TextReader, NumberIsTheWholeGrammarOrNothing) {
  struct Case {
    const char* text;
    const char* number;
  };
  const Case cases[] = {
      {"0", "0"},         {"-0", "-0"},       {"10.25e-3,", "10.25e-3"}, {"1E5]", "1E5"},
      {"0.1e+1}", "0.1e+1"}, {"00", "0"},     {"-", ""},                 {"1.", ""},
      {"1e", ""},         {".5", ""},         {"-x", ""},                {"1e+", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExactText exact(c.text);
    TextReader r(exact.view());
    EXPECT_EQ(r.number(r.begin()), c.number);
  }
}

// The members of the object at the start of `text` as "name=value" (raw name,
// value text), ending in "!" when the cursor stopped on a malformed text and
// "}" when it reached the end of the object.
std::string membersOf(std::string_view text) {
  ExactText exact(text);
  TextReader r(exact.view());
  const char* open = r.firstValue();
  MemberCursor m(r, open);
  std::string out;
  while (m.next()) {
    const char* end = r.valueEnd(m.value());
    EXPECT_EQ(m.keyAt() + 1, m.name().raw.data());
    out += std::string(m.name().raw) + (m.name().escaped ? "~" : "") + "=";
    out += end == nullptr ? "<null>" : std::string(m.value(), static_cast<size_t>(end - m.value()));
    out += ";";
    m.finishValue(end);
  }
  if (!m.ok()) return out + "!";
  EXPECT_NE(m.end(), nullptr);
  if (m.end() != nullptr) {
    EXPECT_EQ(m.end()[-1], '}');
  }
  return out + "}";
}

std::string elementsOf(std::string_view text) {
  ExactText exact(text);
  TextReader r(exact.view());
  ElementCursor e(r, r.firstValue());
  std::string out;
  while (e.next()) {
    const char* end = r.valueEnd(e.value());
    out += end == nullptr ? "<null>" : std::string(e.value(), static_cast<size_t>(end - e.value()));
    out += ";";
    e.finishValue(end);
  }
  if (!e.ok()) return out + "!";
  if (e.end() != nullptr) {
    EXPECT_EQ(e.end()[-1], ']');
  }
  return out + "]";
}

TEST(TextReader, MemberCursorStepsThroughMembersInTextOrder) {
  struct Case {
    const char* text;
    const char* members;
  };
  const Case cases[] = {
      {"{}", "}"},
      {" { \t\r\n } ", "}"},
      {R"({"a":1})", "a=1;}"},
      {"{ \"a\" :\n[1, {\"b\": 2}] ,\t\"\" : \"x\" }", R"(a=[1, {"b": 2}];="x";})"},
      {R"({"a": 1, "a": 2})", "a=1;a=2;}"},
      {R"({"\u0061\"": null})", R"(\u0061\"~=null;})"},
      // Malformed: cut short, missing colon or comma, a trailing comma, a bare name.
      {R"({"a": 1)", "a=1;!"},
      {R"({"a" 1})", "!"},
      {R"({"a": 1 "b": 2})", "a=1;!"},
      {R"({"a": 1,})", "a=1;!"},
      {R"({a: 1})", "!"},
      {R"({"a)", "!"},
      {R"({"a":)", "!"},
      {"{", "!"},
      {R"({"a": tru})", "a=<null>;!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(membersOf(c.text), c.members);
  }
}

TEST(TextReader, ElementCursorStepsThroughElements) {
  struct Case {
    const char* text;
    const char* elements;
  };
  const Case cases[] = {
      {"[]", "]"},
      {"[ \n ]", "]"},
      {"[1,\"a\" , [2,3],{\"b\":[]}]", R"(1;"a";[2,3];{"b":[]};])"},
      {"[null,[]]", "null;[];]"},
      {"[1", "1;!"},
      {"[1 2]", "1;!"},
      // After a comma the cursor offers what stands there; its end is not found.
      {"[1,]", "1;<null>;!"},
      {"[,1]", "<null>;!"},
      {"[", "!"},
      {"[1,", "1;!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(elementsOf(c.text), c.elements);
  }
}

TEST(TextReader, CursorsStopWhenAValueEndWasNeverFound) {
  ExactText exact(R"({"a": [1, "b": 2})");
  TextReader r(exact.view());
  MemberCursor m(r, r.firstValue());
  ASSERT_TRUE(m.next());
  m.finishValue(r.valueEnd(m.value()));  // nullptr: the array never closes
  EXPECT_FALSE(m.next());
  EXPECT_FALSE(m.ok());
}

TEST(TextReader, DeepNestingIsMeasuredWithoutRecursion) {
  constexpr size_t kDepth = 10000;
  std::string text(kDepth, '[');
  text += "{\"a\":\"]]\"}";
  text.append(kDepth, ']');
  text += " ,";
  ExactText exact(text);
  TextReader r(exact.view());
  const char* end = r.valueEnd(r.firstValue());
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(static_cast<size_t>(end - r.begin()), text.size() - 2);
  // One bracket short: no end, and no read past the text.
  text.resize(text.size() - 3);
  ExactText cut(text);
  TextReader rc(cut.view());
  EXPECT_EQ(rc.valueEnd(rc.firstValue()), nullptr);
}

}  // namespace
}  // namespace vmfv::document
