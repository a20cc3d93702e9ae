/*
 * Turns a run of choice bytes into a JSON Schema, sometimes a second schema file, and a document
 * that mostly follows the schema but departs from it now and then. The schemas are built first,
 * from settings drawn at the start; the document is then made by reading the finished schema's
 * keywords back and following its references. Value generation finds reference targets through
 * pointers into the pair being built, so the schema must be in its final place before the first
 * value is drawn. Choices come in sequence from one shared source, so adding, dropping or moving a
 * single draw changes the pairs that existing seeds give. Recursion is bounded by depth limits, a
 * budget of schemas and a count of open references, not by the length of the input.
 */
#include "validator/differential/generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vmfv::differential {
namespace {

// The order matters: run() casts a number from 0 to 3 to this type and later uses the value minus
// one as an index into the addresses for "$schema". kNone means that no "$schema" is written, and
// draft6() and draft7() then both answer true.
enum class Draft { kNone, kDraft4, kDraft6, kDraft7 };

// Member names, decoded: escapes, quotes, non-ASCII, the empty name, and
// characters that canonical text escapes.
const char* const kNames[] = {"a", "b", "c", "ab", "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "a\"b", "",
                              "x y", "A", "a/b", "\xF0\x9F\x98\x80", "<&>", "n\nl", "a\\b", "leaf"};

// Patterns with strings that do and do not match them.
struct PatternCase {
  const char* pattern;
  // All four places must be filled: genString and genObject pick an index from 0 to 3 without
  // checking, and a missing entry would be a null pointer turned into a std::string.
  const char* examples[4];
};
// Schemas take their patterns from this table, and the value side finds the examples again by
// comparing the decoded pattern text, so each pattern should stand here once. "^m[0-9]+$" fits the
// names m0, m1, ... that addWideMembers writes.
const PatternCase kPatterns[] = {
    {"^a", {"a", "ab", "ba", ""}},
    {"b$", {"b", "ab", "ba", "bb"}},
    {"^[a-c]*$", {"abc", "", "abd", "\xC3\xA9"}},
    {"\\d", {"1", "a1", "a", "\xD9\xA3"}},
    {"^.{0,2}$", {"\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "abc", ""}},
    {"\xC3\xA9", {"\xC3\xA9", "e", "a\xC3\xA9", "E"}},
    {"^$", {"", "a", " ", "\n"}},
    {"[^a-z]", {"A", "a", "1", "\xC3\xA9"}},
    {"^(a|b)+$", {"ab", "abc", "", "ba"}},
    {"x*", {"", "x", "y", "xx"}},
    {"^\\p{L}+$", {"\xC3\xA9", "a1", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"}},
    {"^[^\"]*$", {"a\"b", "ab", "", "\""}},
    {"^m[0-9]+$", {"m1", "m42", "m", "am1"}},
};

// These are contents, not JSON text: they go through quoteString, so the entry null becomes a
// string in quotes and stays distinct from the null that anyValue writes as a bare scalar.
// valueKey keeps the two apart as well.
const char* const kStrings[] = {
    "", "a", "ab", "abc", "b", "\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xF0\x9F\x98\x80",
    "a\"b", "x y", "A", "1", "12", "<&>", "\xE2\x80\xA8", "\\", "a/b", "\t", "\x01", "aaaaaaaaaa",
    "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "leaf", "n\nl", "1.0", "null", "true", "{}", "[]", "\x7f"};

// Strings as written, for what quoteString cannot write: lone surrogates.
const char* const kWrittenStrings[] = {"\"\\ud800\"", "\"\\udc00\\ud800\"", "\"a\\ud83d\"",
                                       "\"\\ud83d\\ude00\"", "\"\\u0000\""};

// Bytes that are no UTF-8: each counts as one character.
const char* const kOddStrings[] = {"\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                   "\xe6\x97"};

// The empty name and "Date" are no formats that JSON Schema defines, so schemas also carry format
// names a validator has no rule for.
const char* const kFormatNames[] = {
    "date",          "time",          "date-time",    "email", "idn-email",  "hostname",
    "ipv4",          "ipv6",          "uri",          "iri",   "uri-reference", "iri-reference",
    "uri-template",  "uuid",          "regex",        "json-pointer", "relative-json-pointer",
    "color",         "",              "Date"};

// genString picks from here without looking at which format the schema names, so a date may meet
// "ipv4" as well as "date".
const char* const kFormatValues[] = {
    "2020-01-31", "2020-02-30", "10:20:30Z", "10:20:30", "2020-01-31T10:20:30.5+01:00",
    "2020-01-31 10:20:30", "a@b.co", "a@", "\xE6\x97\xA5@\xE4\xBE\x8B.jp", "host-name.example", "-bad-",
    "192.168.0.1", "256.1.1.1", "::1", "1::2::3", "http://x.y/a?b#c", "//x/y", "a b",
    "http://\xE4\xBE\x8B.jp/", "/a/{b}", "{unclosed", "123e4567-e89b-12d3-a456-426614174000",
    "123E4567-e89b-12d3-a456-42661417400", "^a+$", "(", "/a~0b", "/a~2", "0#", "1/a", "#", ""};

// Each entry is above zero, as JSON Schema demands of "multipleOf". Entries pass through
// parseNumber and are spelled anew, so 0.5 need not appear in the schema in this form.
const char* const kMultiples[] = {"1", "2", "0.5", "0.1", "3", "1e-3", "0.3", "75e-1", "1e20", "0.0001", "7"};

// chooseKind walks this array beside its own table of kinds, with a fixed count of seven. A change
// of order or length here must be repeated there, or a type name would lead to values of another
// kind.
const char* const kTypeNames[] = {"array", "boolean", "integer", "number", "null", "object", "string"};

// Writes a canonical-ish key of a value, enough to keep enum members apart:
// equal numbers and strings written differently, and objects with reordered
// members, give one key.
std::string valueKey(const Tree& t) {
  if (t.kind == Tree::Kind::kScalar) {
    if (!t.text.empty() && t.text.front() == '"') return quoteString(decodeString(t.text), 0);
    if (!t.text.empty() && (t.text.front() == '-' || (t.text.front() >= '0' && t.text.front() <= '9'))) {
      Number n = parseNumber(t.text);
      // Trailing zeros move into the exponent, so 100 (digits 100, exponent 0) and 1e2 (digits 1,
      // exponent 2) both become digit 1 with exponent 2. The size check keeps one digit, so a zero
      // is not emptied.
      while (n.digits.size() > 1 && n.digits.back() == '0') {
        n.digits.pop_back();
        ++n.exponent;
      }
      // Negative zero equals zero as a JSON number, so the sign is dropped before the key is
      // written.
      if (n.digits == "0") n.negative = false;
      return spellNumber(n, 2);
    }
    return t.text;
  }
  // Order counts in arrays, so the element keys are joined as they come. The comma after the last
  // one is harmless: the key is only compared, not parsed.
  if (t.isArray()) {
    std::string out = "[";
    for (const Tree& c : t.children) out += valueKey(c) + ",";
    return out + "]";
  }
  // The map sorts members by decoded name, which makes their order in the text irrelevant.
  // Assigning through the index lets a repeated name overwrite the earlier value, so {"a": 1, "a":
  // 2} has the same key as {"a": 2}.
  std::map<std::string, std::string> members;
  for (size_t i = 0; i < t.names.size(); ++i) members[decodeString(t.names[i])] = valueKey(t.children[i]);
  std::string out = "{";
  for (const auto& [name, value] : members) out += quoteString(name, 0) + ":" + value + ",";
  return out + "}";
}

// Holds the state of a single run(): the budget only counts down, and the root pointers refer to
// the pair that run() is building. A second pair needs a new object, which is what generatePair
// makes.
class Generator {
 public:
  Generator(Entropy& e, Shape shape) : e_(e), shape_(shape) {}

  Pair run() {
    // The four settings come before any schema because genSchema depends on them: the draft
    // decides which keywords may appear, and ref() names definitions by defCount_ and hasOther_
    // although those definitions are generated later.
    draft_ = static_cast<Draft>(e_.below(4));
    defCount_ = static_cast<int>(e_.below(4));
    hasOther_ = e_.chance(10);
    deep_ = e_.chance(3);

    Pair pair;
    // genSchema withholds "$ref" at depth 0, but it can hand over to leafSchema at once, and that
    // has a case which writes one. Hence the check on the next line.
    Tree root = genSchema(0);
    if (root.find("$ref") != nullptr) root = Tree::object();  // it would hide the definitions
    // A root that is true or false survives about one time in five; otherwise an empty object
    // takes its place, which can then hold definitions.
    if (!root.isObject() || e_.chance(15)) {
      // Mostly object roots: a boolean root says little.
      if (!root.isObject() && !e_.chance(20)) root = Tree::object(e_.below(5));
    }
    if (root.isObject()) {
      const bool ring = e_.chance(4);
      if (defCount_ > 0 || ring) {
        Tree defs = Tree::object(e_.below(5));
        // Definitions start at depth 1, where "$ref" is allowed, so they may refer to one another,
        // to themselves or back to the root. This is one way reference cycles get into the
        // schemas.
        for (int i = 0; i < defCount_; ++i) defs.add(std::string("d").append(std::to_string(i)), genSchema(1));
        // Must run before the definitions are moved into the root: it adds its chain to the one
        // tree and the way into the chain to the other.
        if (ring) addRing(root, defs);
        root.add("definitions", std::move(defs));
      }
      if (draft_ != Draft::kNone) {
        static const char* const kAddresses[] = {"http://json-schema.org/draft-04/schema#",
                                                 "http://json-schema.org/draft-06/schema#",
                                                 "http://json-schema.org/draft-07/schema"};
        Tree address = Tree::scalar(quoteString(kAddresses[static_cast<int>(draft_) - 1], 0));
        // The address stands first or last among the root's members. Names and children are
        // parallel lists, so an insertion at the front has to be made in both, or each name would
        // slide onto its neighbour's value.
        if (e_.chance(50)) {
          root.names.insert(root.names.begin(), "$schema");
          root.children.insert(root.children.begin(), std::move(address));
        } else {
          root.add("$schema", std::move(address));
        }
      }
    }
    if (hasOther_) {
      Tree other = Tree::object();
      Tree defs = Tree::object();
      defs.add("o0", genSchema(1));
      other.add("definitions", std::move(defs));
      pair.other = std::move(other);
    }
    if (deep_ && root.isObject()) return deepPair(std::move(root), std::move(pair));

    // A test can force the large array; otherwise about one object root in 256 gets it (two byte
    // values of 256, then an even chance). With the flag set no bytes are drawn for this.
    const bool large = root.isObject() && (shape_.largeArray || (e_.chance(1) && e_.chance(50)));
    if (large && (root.find("items") == nullptr || !root.find("items")->isObject())) {
      root.add("items", genSchema(1));
    }
    pair.schema = std::move(root);
    // Taken only after the root has been moved into the pair: a pointer to the local tree would
    // leave resolve() reading a moved-from object. The schema must not change from here until the
    // document is finished.
    schemaRoot_ = &pair.schema;
    otherRoot_ = pair.other ? &*pair.other : nullptr;
    pair.document = large ? largeArray(pair.schema) : genValue(&pair.schema, 0);
    return pair;
  }

 private:
  // Gates "const", "contains", "propertyNames" and, nearly always, boolean schemas, which Draft 4
  // does not have. A schema that names no draft counts as newer than that.
  bool draft6() const { return draft_ != Draft::kDraft4; }
  bool draft7() const { return draft_ == Draft::kNone || draft_ == Draft::kDraft7; }

  // ---- schemas ----

  Tree genSchema(int depth) {
    // Ends the recursion in three ways. The budget is shared by the root, the definitions and the
    // other file, so once 40 schemas with keywords exist, whatever is still asked for is a leaf;
    // depth alone would let wide schemas multiply. leafSchema does not call back into genSchema.
    if (budget_ == 0 || depth > 5 || e_.chance(12)) return leafSchema();
    --budget_;
    Tree s = Tree::object(e_.below(5));
    // Not at the root: a root "$ref" hides the root's own definitions.
    if (depth > 0 && e_.chance(12)) {
      s.add("$ref", Tree::scalar(quoteString(ref(), 0)));
      // Keywords beside a reference are looked past; sometimes they are there.
      if (!e_.chance(25)) return s;
    }
    // Each group is drawn independently, and the order of these lines is the order of the keywords
    // in the schema text. When the bytes have run out each chance fails and the result is an empty
    // object, which accepts everything.
    if (e_.chance(40)) addType(s);
    if (e_.chance(20)) numberKeywords(s);
    if (e_.chance(20)) stringKeywords(s);
    if (e_.chance(25)) arrayKeywords(s, depth);
    if (e_.chance(30)) objectKeywords(s, depth);
    if (e_.chance(12)) enumAndConst(s);
    if (e_.chance(22)) combinators(s, depth);
    if (draft7() && e_.chance(12)) conditions(s, depth);
    if (e_.chance(6)) s.add("format", Tree::scalar(quoteString(e_.pick(kFormatNames), 0)));
    return s;
  }

  // Small schemas with at most a few keywords. Case 0, which is also the answer once the bytes are
  // used up, leaves the switch and returns an empty object.
  Tree leafSchema() {
    switch (e_.below(7)) {
      case 0: break;
      case 1:
        // Draft 4 knows no boolean schemas, so there one is written only now and then; otherwise
        // this case falls back to the empty object.
        if (draft6() || e_.chance(5)) return Tree::scalar(e_.chance(50) ? "true" : "false");
        break;
      case 2: {
        Tree s = Tree::object();
        s.add("type", Tree::scalar(quoteString(e_.pick(kTypeNames), 0)));
        return s;
      }
      case 3: {
        Tree s = Tree::object();
        s.add("$ref", Tree::scalar(quoteString(ref(), 0)));
        return s;
      }
      case 4: {
        Tree s = Tree::object();
        s.add("minimum", Tree::scalar(spellNumber(randomNumber(false), e_.byte())));
        return s;
      }
      case 5: {
        Tree s = Tree::object();
        enumAndConst(s);
        return s;
      }
      default: {
        Tree s = Tree::object();
        s.add("maxLength", Tree::scalar(std::to_string(e_.below(4))));
        return s;
      }
    }
    return Tree::object();
  }

  std::string ref() {
    // One byte taken modulo 200 makes 0 to 55 twice as likely as the rest, so the first test holds
    // for 20 byte values of 256, about 8 percent. An exhausted source gives 0 and therefore "#".
    const uint32_t k = e_.below(200);
    if (k < 10) return "#";
    if (k < 20 && hasOther_) return "other.json#/definitions/o0";
    // A dangling reference makes the whole schema fail to compile, so the pair compares nothing
    // but that failure. The rate must stay low: the random test demands that fewer than one pair
    // in five ends in such other failures.
    if (k == 20 && e_.chance(20)) return "#/definitions/missing";  // a schema that does not compile, now and then
    if (defCount_ == 0) return e_.chance(30) ? "#" : hasOther_ ? "other.json#/definitions/o0" : "#";
    // The number stays below defCount_, and run() names its definitions d0, d1, ... in the same
    // way, so the target exists by the time the schema is complete.
    return "#/definitions/d" + std::to_string(e_.below(static_cast<uint32_t>(defCount_)));
  }

  void addType(Tree& s) {
    if (e_.chance(60)) {
      s.add("type", Tree::scalar(quoteString(e_.pick(kTypeNames), 0)));
      return;
    }
    Tree list = Tree::array(e_.below(5));
    std::set<std::string> used;
    const uint32_t n = e_.below(4);  // an empty list now and then
    for (uint32_t i = 0; i < n; ++i) {
      std::string name = e_.pick(kTypeNames);
      // The names in a "type" list must differ, so a repeated pick is dropped and the list may end
      // up shorter than n.
      if (used.insert(name).second) list.add(Tree::scalar(quoteString(name, 0)));
    }
    s.add("type", std::move(list));
  }

  void numberKeywords(Tree& s) {
    if (e_.chance(40)) {
      s.add("multipleOf", Tree::scalar(spellNumber(parseNumber(e_.pick(kMultiples)), e_.byte())));
    }
    // The bounds are drawn independently of each other, so a minimum above the maximum is
    // possible, and then no number can pass. The two flags are kept because the boolean form of
    // the exclusive keywords needs to know which bound was written.
    const bool low = e_.chance(60), high = e_.chance(50);
    if (low) s.add("minimum", Tree::scalar(spellNumber(randomNumber(false), e_.byte())));
    if (high) s.add("maximum", Tree::scalar(spellNumber(randomNumber(false), e_.byte())));
    // In Draft 4 the exclusive keywords are booleans that sharpen "minimum" or "maximum"; from
    // Draft 6 on they are numbers of their own. A schema without a draft gets either form, one for
    // both keywords.
    const bool booleanForm = draft_ == Draft::kDraft4 || (draft_ == Draft::kNone && e_.chance(50));
    for (const char* keyword : {"exclusiveMinimum", "exclusiveMaximum"}) {
      if (!e_.chance(30)) continue;
      // The two keywords first differ at index 10, the letter after the capital M: 'i' for the
      // minimum and 'a' for the maximum. The boolean form is skipped when its bound is absent,
      // because it only modifies that bound.
      const bool hasBound = keyword[9] == 'M' && keyword[10] == 'i' ? low : high;
      if (booleanForm) {
        if (hasBound) s.add(keyword, Tree::scalar(e_.chance(70) ? "true" : "false"));
      } else {
        s.add(keyword, Tree::scalar(spellNumber(randomNumber(false), e_.byte())));
      }
    }
  }

  void stringKeywords(Tree& s) {
    uint32_t min = 0;
    if (e_.chance(40)) {
      min = e_.below(4);
      s.add("minLength", Tree::scalar(std::to_string(min)));
    }
    // Built on top of the minimum, so the two lengths never exclude each other: a minLength of 2
    // gives a maxLength from 2 to 5. Without minLength the range is 0 to 3.
    if (e_.chance(40)) s.add("maxLength", Tree::scalar(std::to_string(min + e_.below(4))));
    if (e_.chance(40)) s.add("pattern", Tree::scalar(quoteString(e_.pick(kPatterns).pattern, e_.byte())));
    if (e_.chance(30)) s.add("format", Tree::scalar(quoteString(e_.pick(kFormatNames), 0)));
  }

  void arrayKeywords(Tree& s, int depth) {
    if (e_.chance(65)) {
      if (e_.chance(60)) {
        s.add("items", genSchema(depth + 1));
      } else {
        Tree list = Tree::array(e_.below(5));
        const uint32_t n = e_.below(4);
        for (uint32_t i = 0; i < n; ++i) list.add(genSchema(depth + 1));
        s.add("items", std::move(list));
        if (e_.chance(50)) s.add("additionalItems", additional(depth));
      }
    } else if (e_.chance(15)) {
      s.add("additionalItems", additional(depth));  // without items: looked past
    }
    // Unlike the string lengths these two are not tied together: minItems 3 beside maxItems 1 is
    // possible, and then no array passes.
    if (e_.chance(30)) s.add("minItems", Tree::scalar(std::to_string(e_.below(4))));
    if (e_.chance(30)) s.add("maxItems", Tree::scalar(std::to_string(e_.below(5))));
    if (e_.chance(35)) s.add("uniqueItems", Tree::scalar(e_.chance(80) ? "true" : "false"));
    if (draft6() && e_.chance(30)) s.add("contains", genSchema(depth + 1));
  }

  // Both keywords served by this take a boolean in Draft 4 too, so no draft is checked here.
  Tree additional(int depth) {
    if (e_.chance(50)) return Tree::scalar(e_.chance(50) ? "true" : "false");
    return genSchema(depth + 1);
  }

  void objectKeywords(Tree& s, int depth) {
    // Decoded names of the declared properties. "required" and "dependencies" draw on them more
    // often than on the whole name table, so that these keywords tend to speak about members that
    // also have a schema.
    std::vector<std::string> declared;
    if (e_.chance(70)) {
      Tree props = Tree::object(e_.below(5));
      // More than four declared names are looked up through a table.
      const uint32_t n = 1 + e_.below(e_.chance(25) ? 9 : 4);
      for (uint32_t i = 0; i < n; ++i) {
        std::string name = e_.pick(kNames);
        // Compared in decoded form, so a name is not declared twice under two spellings. The
        // repeat is skipped before its schema is generated and costs no budget.
        if (std::find(declared.begin(), declared.end(), name) != declared.end()) continue;
        declared.push_back(name);
        props.add(writtenName(name, e_.byte()), genSchema(depth + 1));
      }
      s.add("properties", std::move(props));
    }
    if (e_.chance(45)) {
      Tree required = Tree::array(e_.below(5));
      std::set<std::string> used;
      const uint32_t n = e_.below(4);
      for (uint32_t i = 0; i < n; ++i) {
        // The test for an empty list must come first: below(0) returns 0, and index 0 of an empty
        // vector does not exist.
        std::string name = !declared.empty() && e_.chance(70) ? declared[e_.below(declared.size())]
                                                              : std::string(e_.pick(kNames));
        if (used.insert(name).second) required.add(Tree::scalar(quoteString(name, e_.byte())));
      }
      s.add("required", std::move(required));
    }
    if (e_.chance(35)) s.add("additionalProperties", additional(depth));
    if (e_.chance(25)) {
      Tree patterns = Tree::object(e_.below(5));
      std::set<std::string> used;
      const uint32_t n = 1 + e_.below(2);
      for (uint32_t i = 0; i < n; ++i) {
        std::string pattern = e_.pick(kPatterns).pattern;
        if (used.insert(pattern).second) patterns.add(writtenName(pattern, e_.byte()), genSchema(depth + 1));
      }
      s.add("patternProperties", std::move(patterns));
    }
    if (draft6() && e_.chance(20)) {
      Tree names = e_.chance(30) ? genSchema(depth + 1) : Tree::object();
      // genSchema may have returned true or false, which cannot take members; such a schema is
      // used as it is.
      if (names.isObject()) {
        switch (e_.below(4)) {
          case 0: names.add("maxLength", Tree::scalar(std::to_string(e_.below(3)))); break;
          case 1: names.add("pattern", Tree::scalar(quoteString(e_.pick(kPatterns).pattern, 0))); break;
          case 2: {
            Tree list = Tree::array();
            list.add(Tree::scalar(quoteString(e_.pick(kNames), e_.byte())));
            list.add(Tree::scalar(quoteString(e_.pick(kNames), e_.byte())));
            // The members of an enum must differ, and the two picks may be one name in two
            // spellings. Their keys settle that; if they match, no "enum" is added.
            if (valueKey(list.children[0]) != valueKey(list.children[1])) names.add("enum", std::move(list));
            break;
          }
          default: break;
        }
      }
      s.add("propertyNames", std::move(names));
    }
    if (e_.chance(20)) {
      Tree deps = Tree::object(e_.below(5));
      std::set<std::string> used;
      const uint32_t n = 1 + e_.below(2);
      for (uint32_t i = 0; i < n; ++i) {
        std::string trigger = !declared.empty() && e_.chance(60) ? declared[e_.below(declared.size())]
                                                                 : std::string(e_.pick(kNames));
        if (!used.insert(trigger).second) continue;
        // A dependency has two forms: a list of names that must be present beside the trigger, or
        // a schema that the whole object must meet.
        if (e_.chance(50)) {
          Tree list = Tree::array();
          const uint32_t k = e_.below(3);  // an empty list is dropped by the compiler
          for (uint32_t j = 0; j < k; ++j) list.add(Tree::scalar(quoteString(e_.pick(kNames), e_.byte())));
          deps.add(writtenName(trigger, e_.byte()), std::move(list));
        } else {
          deps.add(writtenName(trigger, e_.byte()), genSchema(depth + 1));
        }
      }
      s.add("dependencies", std::move(deps));
    }
    if (e_.chance(25)) {
      const uint32_t min = e_.below(3);
      s.add("minProperties", Tree::scalar(std::to_string(min)));
      // Counted from the minimum, so the range is never empty: minProperties 2 gives a
      // maxProperties from 2 to 4.
      if (e_.chance(50)) s.add("maxProperties", Tree::scalar(std::to_string(min + e_.below(3))));
    } else if (e_.chance(10)) {
      s.add("maxProperties", Tree::scalar(std::to_string(e_.below(4))));
    }
  }

  void enumAndConst(Tree& s) {
    if (draft6() && e_.chance(45)) s.add("const", anyValue(1));
    if (e_.chance(70)) {
      Tree list = Tree::array(e_.below(5));
      std::set<std::string> keys;
      // Now and then a long list of strings, which is searched as a set.
      const bool strings = e_.chance(10);
      // A string list draws 14 to 21 candidates, of which each fifth (i = 0, 5, 10, ...) may be
      // any value, so the set of strings is mixed with other kinds. Repeats shorten it.
      const uint32_t n = strings ? 14 + e_.below(8) : 1 + e_.below(4);
      for (uint32_t i = 0; i < n; ++i) {
        Tree v = strings && i % 5 != 0 ? Tree::scalar(quoteString(stringValue(), e_.byte())) : anyValue(1);
        // Members that are equal as JSON values, such as 1 and 1.0, share a key, and only the
        // first is kept. The first candidate always gets in, so the list is not empty.
        if (keys.insert(valueKey(v)).second) list.add(std::move(v));
      }
      s.add("enum", std::move(list));
    }
  }

  void combinators(Tree& s, int depth) {
    for (const char* keyword : {"anyOf", "oneOf", "allOf"}) {
      if (!e_.chance(40)) continue;
      Tree list = Tree::array(e_.below(5));
      // At least one alternative, because JSON Schema does not allow these lists to be empty.
      const uint32_t n = 1 + e_.below(3);
      for (uint32_t i = 0; i < n; ++i) list.add(genSchema(depth + 1));
      s.add(keyword, std::move(list));
    }
    if (e_.chance(25)) s.add("not", genSchema(depth + 1));
  }

  void conditions(Tree& s, int depth) {
    // "then" and "else" may both be missing, in which case the condition cannot change the
    // verdict.
    s.add("if", genSchema(depth + 1));
    if (e_.chance(70)) s.add("then", genSchema(depth + 1));
    if (e_.chance(60)) s.add("else", genSchema(depth + 1));
  }

  // ---- values ----

  Number randomNumber(bool integer) {
    // The value is the digits times ten to the exponent: digits 25 with exponent -2 mean 0.25.
    // With `integer` set no case leaves a negative exponent, so the result is whole.
    Number n;
    n.negative = e_.chance(25);
    switch (e_.below(7)) {
      case 0:
      case 1: n.digits = std::to_string(e_.below(13)); break;
      case 2:
        n.digits = std::to_string(1 + e_.below(999));
        n.exponent = integer ? 0 : -static_cast<int>(1 + e_.below(3));
        break;
      case 3: {
        // Beyond 64 bits yet well inside a double.
        n.digits = std::to_string(1 + e_.below(9));
        const uint32_t more = e_.below(25);
        for (uint32_t i = 0; i < more; ++i) n.digits.push_back(static_cast<char>('0' + e_.below(10)));
        // At most 25 digits with an exponent of at most 249 stay below 1e274, while a double
        // reaches about 1.8e308. Larger ranges here would produce documents that knownDifference()
        // excuses, and those pairs would test nothing.
        n.exponent = static_cast<int>(e_.below(250));
        break;
      }
      case 4:
        n.digits = std::to_string(1 + e_.below(99));
        // The smallest result is 1e-290, still a normal double, so it does not turn into zero when
        // converted.
        n.exponent = integer ? 0 : -static_cast<int>(1 + e_.below(290));
        break;
      case 5: n.digits = "0"; break;
      default:
        n.digits = std::to_string(1 + e_.below(3));
        n.exponent = integer ? 0 : -1;
        break;
    }
    const size_t first = n.digits.find_first_not_of('0');
    // A zero gets exponent 0, while its sign is kept, so a negative zero can appear in schemas and
    // documents.
    if (first == std::string::npos) {
      n.digits = "0";
      n.exponent = 0;
    } else {
      n.digits = n.digits.substr(first);
    }
    return n;
  }

  // Any value, from nothing (departures from the schema, enum members).
  Tree anyValue(int depth) {
    // Below depth 2 only the five scalar cases remain, so nesting ends. From enumAndConst, which
    // starts at 1, containers can appear at depths 1 and 2, and what they hold at depth 3 is
    // scalar.
    const uint32_t k = e_.below(depth > 2 ? 5 : 8);
    switch (k) {
      case 0: return Tree::scalar("null");
      case 1: return Tree::scalar(e_.chance(50) ? "true" : "false");
      case 2: return Tree::scalar(spellNumber(randomNumber(e_.chance(50)), e_.byte()));
      // The written strings already carry their quotes and escapes and are used as they stand;
      // quoting them again would escape the backslashes.
      case 3: return e_.chance(8) ? Tree::scalar(e_.pick(kWrittenStrings))
                                  : Tree::scalar(quoteString(stringValue(), e_.byte()));
      case 4: return Tree::scalar(quoteString(e_.pick(kStrings), e_.byte()));
      case 5:
      case 6: {
        Tree a = Tree::array(e_.below(5));
        const uint32_t n = e_.below(4);
        for (uint32_t i = 0; i < n; ++i) a.add(anyValue(depth + 1));
        return a;
      }
      default: {
        Tree o = Tree::object(e_.below(5));
        const uint32_t n = e_.below(4);
        // Names are not checked against earlier ones, so an object can name a member twice.
        for (uint32_t i = 0; i < n; ++i) o.add(writtenName(e_.pick(kNames), e_.byte()), anyValue(depth + 1));
        if (e_.chance(4)) addWideMembers(o, nullptr, depth);
        return o;
      }
    }
  }

  // Takes a decoded reference and understands the forms this generator writes. A null result, as
  // for the missing definition, is no error: genValue then makes any value at all.
  const Tree* resolve(std::string_view ref) const {
    if (ref == "#") return schemaRoot_;
    if (ref == "other.json#/definitions/o0") {
      // No check on the inner lookups is needed, because run() gives each other file a
      // "definitions" member that holds o0.
      return otherRoot_ != nullptr ? otherRoot_->find("definitions")->find("o0") : nullptr;
    }
    const std::string_view prefix = "#/definitions/";
    if (ref.substr(0, prefix.size()) != prefix) return nullptr;
    const Tree* defs = schemaRoot_->find("definitions");
    return defs != nullptr ? defs->find(ref.substr(prefix.size())) : nullptr;
  }

  enum class Kind { kNull, kBoolean, kInteger, kNumber, kString, kArray, kObject };

  Kind chooseKind(const Tree& s) {
    // About one time in ten the schema's wishes are ignored and any of the seven kinds is drawn at
    // the end, so type errors occur at every level.
    if (!e_.chance(10)) {
      if (const Tree* type = s.find("type")) {
        std::vector<std::string> names;
        if (type->isArray()) {
          for (const Tree& t : type->children) names.push_back(decodeString(t.text));
        } else {
          names.push_back(decodeString(type->text));
        }
        // An empty "type" list names nothing to choose from, so the choice passes on to the hints
        // below.
        if (!names.empty()) {
          const std::string& name = names[e_.below(names.size())];
          for (uint32_t i = 0; i < 7; ++i) {
            if (name == kTypeNames[i]) {
              static const Kind kKinds[] = {Kind::kArray,  Kind::kBoolean, Kind::kInteger, Kind::kNumber,
                                            Kind::kNull,   Kind::kObject,  Kind::kString};
              return kKinds[i];
            }
          }
        }
      }
      // One entry per keyword found, so kinds with more keywords weigh more: a schema with
      // "pattern", "minLength" and "minimum" gives a string two times in three and a number
      // otherwise.
      std::vector<Kind> hinted;
      for (const char* k : {"properties", "required", "additionalProperties", "patternProperties",
                            "propertyNames", "dependencies", "minProperties", "maxProperties"}) {
        if (s.find(k)) hinted.push_back(Kind::kObject);
      }
      for (const char* k : {"items", "additionalItems", "minItems", "maxItems", "uniqueItems", "contains"}) {
        if (s.find(k)) hinted.push_back(Kind::kArray);
      }
      for (const char* k : {"minLength", "maxLength", "pattern", "format"}) {
        if (s.find(k)) hinted.push_back(Kind::kString);
      }
      for (const char* k : {"multipleOf", "minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum"}) {
        if (s.find(k)) hinted.push_back(Kind::kNumber);
      }
      if (!hinted.empty()) return hinted[e_.below(hinted.size())];
    }
    return static_cast<Kind>(e_.below(7));
  }

  Tree genValue(const Tree* s, int depth) {
    // The first source of departures: about one value in twelve ignores its schema. Past depth 8
    // the same path ends the recursion, because anyValue gives only scalars there.
    if (depth > 8 || e_.chance(8)) return anyValue(depth);
    // A null schema means that no keyword covers this place. Boolean schemas land here too, so a
    // place under false still gets a value and makes the document invalid.
    if (s == nullptr || !s->isObject()) return anyValue(depth);
    if (const Tree* r = s->find("$ref")) {
      const Tree* target = resolve(decodeString(r->text));
      // Following a reference does not enter a level of the document, so depth stays the same and
      // could not stop a definition that refers to itself. The counter does: it holds the hops
      // still open, and after 17 of them any value is taken.
      if (target == nullptr || refHops_ > 16) return anyValue(depth);
      ++refHops_;
      Tree v = genValue(target, depth);
      --refHops_;
      return v;
    }
    // The value is made for one branch alone and the keywords beside it are not looked at, so it
    // may satisfy the branch and fail its surroundings. "not" is left out of the candidates.
    // Choosing a branch counts as a hop, since branches can lead back here as references do.
    if (e_.chance(30)) {
      std::vector<const Tree*> branches;
      for (const char* k : {"anyOf", "oneOf", "allOf"}) {
        if (const Tree* list = s->find(k); list != nullptr && list->isArray()) {
          for (const Tree& b : list->children) branches.push_back(&b);
        }
      }
      for (const char* k : {"then", "else", "if"}) {
        if (const Tree* b = s->find(k)) branches.push_back(b);
      }
      if (!branches.empty() && refHops_ <= 16) {
        ++refHops_;
        Tree v = genValue(branches[e_.below(branches.size())], depth);
        --refHops_;
        return v;
      }
    }
    if (const Tree* c = s->find("const"); c != nullptr && e_.chance(60)) return respell(*c, e_);
    // The length is tested before an index is drawn, because below(0) is 0 and would read past an
    // empty list.
    if (const Tree* list = s->find("enum"); list != nullptr && list->isArray() && !list->children.empty() &&
                                              e_.chance(70)) {
      return respell(list->children[e_.below(list->children.size())], e_);
    }
    switch (chooseKind(*s)) {
      case Kind::kNull: return Tree::scalar("null");
      case Kind::kBoolean: return Tree::scalar(e_.chance(50) ? "true" : "false");
      case Kind::kInteger: return genNumber(*s, true);
      case Kind::kNumber: return genNumber(*s, false);
      case Kind::kString: return genString(*s);
      case Kind::kArray: return genArray(*s, depth);
      case Kind::kObject: return genObject(*s, depth);
    }
    return anyValue(depth);
  }

  Tree genNumber(const Tree& s, bool integer) {
    Number n = randomNumber(integer);
    std::vector<const Tree*> bounds;
    for (const char* k : {"minimum", "maximum", "exclusiveMinimum", "exclusiveMaximum"}) {
      const Tree* b = s.find(k);
      // Draft 4 schemas hold true or false under the exclusive keywords, which parseNumber must
      // not be given.
      if (b != nullptr && b->text != "true" && b->text != "false") bounds.push_back(b);
    }
    const Tree* multiple = s.find("multipleOf");
    if (!bounds.empty() && e_.chance(50)) {
      n = parseNumber(bounds[e_.below(bounds.size())]->text);
      // Half of these values stay exactly on the bound, where inclusive and exclusive limits part;
      // the others move by 1 or -0.5, so a bound of 3 gives 4 or 2.5. The step can thus make a
      // fraction even where an integer was asked for.
      if (e_.chance(50)) {
        // One step beside the bound.
        const double v = std::strtod(spellNumber(n, 0).c_str(), nullptr) + (e_.chance(50) ? 1 : -0.5);
        char buf[64];
        // Seventeen significant digits are enough to recover any double exactly, and the text fits
        // well within the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", v);
        n = parseNumber(buf);
      }
    } else if (multiple != nullptr && e_.chance(60)) {
      n = parseNumber(multiple->text);
      // A small multiple, times k in 0..6, digit by digit.
      const uint32_t k = e_.below(7);
      std::string product;
      unsigned carry = 0;
      // Multiplying the decimal digits keeps the multiple exact, where a double would turn 3 times
      // 0.1 into 0.30000000000000004. For 7.5 (digits 75, exponent -1) and k = 4: 5 * 4 = 20
      // writes 0 and carries 2, 7 * 4 + 2 = 30 writes 0 and carries 3, giving 300 with exponent
      // -1, which is 30.
      for (size_t i = n.digits.size(); i-- > 0;) {
        const unsigned d = static_cast<unsigned>(n.digits[i] - '0') * k + carry;
        product.insert(product.begin(), static_cast<char>('0' + d % 10));
        carry = d / 10;
      }
      // With k at most 6 the carry is at most 5, so one more digit is enough. A larger k, above
      // 10, would need a loop here.
      if (carry > 0) product.insert(product.begin(), static_cast<char>('0' + carry));
      const size_t first = product.find_first_not_of('0');
      // With k = 0 the product is all zeros and is cut to a single one, whose exponent is then
      // cleared.
      n.digits = first == std::string::npos ? "0" : product.substr(first);
      if (n.digits == "0") n.exponent = 0;
      n.negative = e_.chance(20);
    }
    return Tree::scalar(spellNumber(n, e_.byte()));
  }

  std::string stringValue() {
    if (e_.chance(5)) return e_.pick(kOddStrings);
    // Strings of this shape match the pattern "^m[0-9]+$" and are varied enough to fill the long
    // enum lists of enumAndConst.
    if (e_.chance(10)) return std::string("m").append(std::to_string(e_.below(80)));
    return e_.pick(kStrings);
  }

  Tree genString(const Tree& s) {
    if (e_.chance(6)) return Tree::scalar(e_.pick(kWrittenStrings));
    std::string text = stringValue();
    if (const Tree* p = s.find("pattern"); p != nullptr && e_.chance(70)) {
      // The pattern may be written with any escapes in the schema, while the table holds it
      // decoded. The chosen example may be one that fails the pattern.
      const std::string pattern = decodeString(p->text);
      for (const PatternCase& c : kPatterns) {
        if (pattern == c.pattern) text = c.examples[e_.below(4)];
      }
    } else if (s.find("format") != nullptr && e_.chance(70)) {
      text = e_.pick(kFormatValues);
    } else if ((s.find("minLength") || s.find("maxLength")) && e_.chance(60)) {
      // Lengths count characters, not bytes.
      static const char* const kPieces[] = {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"};
      text.clear();
      // Zero to six characters cover both sides of the limits that stringKeywords writes. Three of
      // the last piece are 12 bytes but length 3, so a validator that counted bytes would give
      // another verdict.
      const uint32_t n = e_.below(7);
      for (uint32_t i = 0; i < n; ++i) text += e_.pick(kPieces);
    }
    return Tree::scalar(quoteString(text, e_.byte()));
  }

  Tree genArray(const Tree& s, int depth) {
    Tree a = Tree::array(e_.below(5));
    uint32_t n = e_.below(5);
    if (const Tree* min = s.find("minItems"); min != nullptr && e_.chance(50)) {
      // arrayKeywords writes these limits as plain digits, so atoi reads them fully. The length is
      // the minimum or one more.
      n = static_cast<uint32_t>(std::atoi(min->text.c_str())) + e_.below(2);
    }
    if (const Tree* max = s.find("maxItems"); max != nullptr && e_.chance(50)) {
      // Allows one element beyond the maximum, so the limit is also broken. With maxItems 2, a
      // length of 5 becomes 2 or 3.
      n = std::min<uint32_t>(n, static_cast<uint32_t>(std::atoi(max->text.c_str())) + e_.below(2));
    }
    n = std::min<uint32_t>(n, 6);
    // Comes after the cap of 6, which would otherwise cut these lengths of 17 to 56 down again.
    if (e_.chance(3)) n = 17 + e_.below(40);  // long arrays: uniqueItems keys many elements
    const Tree* items = s.find("items");
    const Tree* extra = s.find("additionalItems");
    for (uint32_t i = 0; i < n; ++i) {
      const Tree* schema = nullptr;
      if (items != nullptr && items->isArray()) {
        // With a list of schemas each position has its own, and the positions after the list fall
        // to "additionalItems". If that is absent the pointer is null and any value is made.
        schema = i < items->children.size() ? &items->children[i] : extra;
      } else {
        schema = items;
      }
      a.add(genValue(schema, depth + 1));
    }
    // Replacing an element instead of appending keeps the length within the limits chosen above,
    // but the new value need not fit the "items" schema of its position.
    if (const Tree* contains = s.find("contains"); contains != nullptr && e_.chance(60)) {
      Tree v = genValue(contains, depth + 1);
      if (a.children.empty() || e_.chance(30)) {
        a.add(std::move(v));
      } else {
        a.children[e_.below(a.children.size())] = std::move(v);
      }
    }
    if (!a.children.empty() && e_.chance(s.find("uniqueItems") ? 45 : 10)) {
      // The same value again, written another way.
      Tree copy = respell(a.children[e_.below(a.children.size())], e_);
      // The position may be the very end, hence the added 1. With a list of item schemas, the
      // elements behind the copy move to positions that other schemas govern.
      a.children.insert(a.children.begin() + e_.below(a.children.size() + 1), std::move(copy));
    }
    return a;
  }

  Tree genObject(const Tree& s, int depth) {
    Tree o = Tree::object(e_.below(5));
    std::vector<std::string> present;  // decoded
    // Adds the member under a varied spelling but records the decoded name, so that has() finds it
    // however it was written.
    auto put = [&](const std::string& name, Tree value) {
      o.add(writtenName(name, e_.chance(60) ? 0 : e_.byte()), std::move(value));
      present.push_back(name);
    };
    auto has = [&](const std::string& name) {
      return std::find(present.begin(), present.end(), name) != present.end();
    };
    const Tree* props = s.find("properties");
    const Tree* extra = s.find("additionalProperties");
    auto schemaOf = [&](const std::string& name) -> const Tree* {
      if (props != nullptr && props->isObject()) {
        // Searched from the back, so the last of several equal names counts, as it does for a
        // repeated member. Patterns are not consulted: a name outside "properties" gets the
        // "additionalProperties" schema, or null if there is none.
        for (size_t i = props->names.size(); i-- > 0;) {
          if (decodeString(props->names[i]) == name) return &props->children[i];
        }
      }
      return extra;
    };
    if (props != nullptr && props->isObject()) {
      for (size_t i = 0; i < props->names.size(); ++i) {
        // About a third of the declared members is left out here. Those that are required get a
        // second chance below, and some stay missing, which makes "required" fail.
        if (e_.chance(65)) put(decodeString(props->names[i]), genValue(&props->children[i], depth + 1));
      }
    }
    if (const Tree* required = s.find("required"); required != nullptr && required->isArray()) {
      for (const Tree& r : required->children) {
        const std::string name = decodeString(r.text);
        if (!has(name) && e_.chance(75)) put(name, genValue(schemaOf(name), depth + 1));
      }
    }
    if (const Tree* patterns = s.find("patternProperties"); patterns != nullptr && patterns->isObject()) {
      for (size_t i = 0; i < patterns->names.size(); ++i) {
        if (!e_.chance(50)) continue;
        const std::string pattern = decodeString(patterns->names[i]);
        std::string name = e_.pick(kNames);
        for (const PatternCase& c : kPatterns) {
          // Takes a name from the table's examples, which may or may not match, so the member is
          // made for the pattern's schema even where the pattern does not apply to it.
          if (pattern == c.pattern) name = c.examples[e_.below(4)];
        }
        if (!has(name)) put(name, genValue(&patterns->children[i], depth + 1));
      }
    }
    if (const Tree* deps = s.find("dependencies"); deps != nullptr && deps->isObject()) {
      for (const std::string& trigger : deps->names) {
        const std::string name = decodeString(trigger);
        // A dependency does nothing without its trigger, so the trigger is added on purpose now
        // and then. What it demands is not added along with it.
        if (!has(name) && e_.chance(40)) put(name, genValue(schemaOf(name), depth + 1));
      }
    }
    if (e_.chance(30)) {
      const uint32_t n = 1 + e_.below(2);
      for (uint32_t i = 0; i < n; ++i) {
        const std::string name = e_.pick(kNames);
        if (!has(name)) put(name, genValue(schemaOf(name), depth + 1));
      }
    }
    if (e_.chance(4)) addWideMembers(o, extra, depth);
    if (!o.children.empty() && e_.chance(12)) {
      // A name again: the later value holds. Placed before or after the first.
      const size_t i = e_.below(o.children.size());
      const std::string name = decodeString(o.names[i]);
      Tree value = e_.chance(50) ? genValue(schemaOf(name), depth + 1) : anyValue(depth + 1);
      // Any position including the end, and the same one in both parallel lists. If it lies before
      // the first occurrence, the older value is the one that holds.
      const size_t at = e_.below(o.children.size() + 1);
      o.names.insert(o.names.begin() + at, writtenName(name, e_.byte()));
      o.children.insert(o.children.begin() + at, std::move(value));
    }
    if (e_.chance(40)) {
      // A Fisher-Yates shuffle that swaps names and children together. It runs after the repeated
      // name is in, so it can also change which of the two values comes last and holds.
      for (size_t i = o.children.size(); i > 1; --i) {
        const size_t j = e_.below(i);
        std::swap(o.children[i - 1], o.children[j]);
        std::swap(o.names[i - 1], o.names[j]);
      }
    }
    return o;
  }

  // 2 to 3 MiB of elements made from the "items" schema: a few values
  // generated as usual, repeated (the first most often) by a generator seeded
  // from the choices, each on a padded line of its own.
  Tree largeArray(const Tree& schema) {
    const Tree* items = schema.find("items");
    std::vector<Tree> values;
    std::vector<size_t> sizes;
    for (int i = 0; i < 8; ++i) {
      values.push_back(genValue(items, 1));
      // Estimates what one element takes in the text: its own written size and a fixed allowance
      // for the padded line.
      sizes.push_back(writeTree(values.back()).size() + 42);
    }
    // Three bytes seed a generator of their own, because drawing for each element would exhaust
    // the choices at once and leave only zeros. The sequence of mt19937 is fixed by the C++
    // standard, so equal seeds repeat the same picks.
    std::mt19937 random(e_.byte() | e_.byte() << 8 | e_.byte() << 16);
    // From 2 MiB in steps of 1 KiB to just under 3 MiB. The loop stops with the element that
    // reaches the target, so the estimate exceeds it by less than one element.
    const size_t target = (size_t{2} << 20) + e_.below(1024) * 1024;
    Tree array = Tree::array(kPaddedSpacing);
    for (size_t size = 0; size < target;) {
      // Nine picks in ten take the first value, and the rest spread over the other seven.
      const size_t k = random() % 10 < 9 ? 0 : 1 + random() % 7;
      array.add(values[k]);
      size += sizes[k];
    }
    return array;
  }

  // A chain of 33 to 72 references that reads one value (longer than the
  // walk's cycle check scans), closed into a ring now and then.
  void addRing(Tree& root, Tree& defs) {
    const uint32_t n = 33 + e_.below(40);
    const bool closed = e_.chance(40);
    auto name = [](uint32_t i) { return std::string("#/definitions/r").append(std::to_string(i)); };
    for (uint32_t i = 0; i < n; ++i) {
      Tree node = Tree::object();
      // Node i points to node i + 1. The last has no successor in an open chain; in a closed one
      // the modulo leads it back to 0, so with n = 33 node 32 refers to r0. The reference sits
      // inside "allOf" or "anyOf" so that a "type" beside it still counts.
      if (i + 1 < n || closed) {
        Tree step = Tree::object();
        step.add("$ref", Tree::scalar(quoteString(name((i + 1) % n), 0)));
        Tree list = Tree::array();
        list.add(std::move(step));
        node.add(e_.chance(50) ? "allOf" : "anyOf", std::move(list));
      }
      if (e_.chance(10)) node.add("type", Tree::scalar(quoteString(e_.pick(kTypeNames), 0)));
      defs.add(std::string("r").append(std::to_string(i)), std::move(node));
    }
    Tree entry = Tree::object();
    entry.add("$ref", Tree::scalar(quoteString(name(0), 0)));
    // The chain is hooked into the first of these keywords the root does not yet have, to avoid a
    // second member of that name. The entry is moved at most once because the function returns
    // right after. If all three are taken, the chain stays among the definitions without this
    // entry.
    for (const char* keyword : {"allOf", "not", "items"}) {
      if (root.find(keyword) != nullptr) continue;
      if (keyword[0] == 'a') {
        Tree list = Tree::array();
        list.add(std::move(entry));
        root.add(keyword, std::move(list));
      } else {
        root.add(keyword, std::move(entry));
      }
      return;
    }
  }

  // Many members (m0, m1, ...; some twice): more than the walk keeps the
  // layout of, or searches without an index.
  void addWideMembers(Tree& o, const Tree* schema, int depth) {
    const uint32_t n = 17 + e_.below(64);
    for (uint32_t i = 0; i < n; ++i) {
      // About one member in ten draws its number from 0 to i, so it can repeat an earlier name: at
      // i = 5 it may be written as m2 again.
      const uint32_t k = e_.chance(10) ? e_.below(i + 1) : i;
      o.add(writtenName(std::string("m").append(std::to_string(k)), e_.chance(90) ? 0 : e_.byte()),
            schema != nullptr && e_.chance(50) ? genValue(schema, depth + 1) : anyValue(depth + 2));
    }
  }

  // A document nested hundreds or thousands of levels deep around one
  // generated value: the schema steps down the arrays by reference and
  // applies the generated schema to the innermost "leaf" member.
  Pair deepPair(Tree root, Pair pair) {
    Tree wrapper = Tree::object();
    if (const Tree* draft = root.find("$schema")) wrapper.add("$schema", *draft);
    Tree defs = Tree::object();
    // The definitions are lifted to the new root because references such as "#/definitions/d0"
    // inside the generated schema are resolved from there. A plain "#" in it now means this
    // wrapper, and so leads into the deep chain again.
    if (const Tree* old = root.find("definitions")) defs = *old;
    Tree deep = Tree::object();
    Tree step = Tree::object();
    step.add("$ref", Tree::scalar("\"#/definitions/deep\""));
    deep.add("items", step);
    if (e_.chance(50)) deep.add("additionalProperties", step);
    if (e_.chance(25)) deep.add("uniqueItems", Tree::scalar("true"));
    // The array levels built below hold one or two elements, so this limit is checked at each of
    // them without failing.
    if (e_.chance(30)) deep.add("maxItems", Tree::scalar("2"));
    Tree leaf = Tree::object();
    leaf.add("$ref", Tree::scalar("\"#/definitions/main\""));
    Tree leafProps = Tree::object();
    leafProps.add("leaf", leaf);
    // Now and then the levels are objects that name a member twice: only the
    // later value may be validated, at every depth.
    const bool objects = e_.chance(40);
    if (objects) {
      leafProps.add("x", std::move(leaf));
      leafProps.add("n", step);
    }
    deep.add("properties", std::move(leafProps));
    defs.add("deep", std::move(deep));
    // The generated schema becomes the definition that "leaf", and on object levels "x", refer to.
    defs.add("main", root);
    wrapper.add("definitions", std::move(defs));
    // Through allOf: beside a "$ref" the definitions would not be read.
    Tree entry = Tree::array();
    entry.add(step);
    wrapper.add("allOf", std::move(entry));

    pair.schema = std::move(wrapper);
    // Set before the inner value is generated, since references within "main" are looked up
    // through these pointers.
    schemaRoot_ = &pair.schema;
    otherRoot_ = pair.other ? &*pair.other : nullptr;
    Tree inner = Tree::object();
    inner.add("leaf", genValue(pair.schema.find("definitions")->find("main"), 0));

    // Array levels number 20 to 2019, or 9990 now and then. Object levels are folded into 20 to
    // 219 by the modulo: 9990 leaves 190 and gives 210.
    uint32_t levels = 20 + e_.below(2000);
    if (e_.chance(4)) levels = 9990;
    // The paths of object levels grow with the depth, and so would their report.
    if (objects) levels = 20 + levels % 200;
    // Built inside out: innermost first.
    Tree value = std::move(inner);
    // Each pass wraps the value so far in one more level. It is moved, not copied; copying the
    // growing nest at each level would make the cost quadratic in the depth.
    for (uint32_t i = 0; i < levels; ++i) {
      if (objects) {
        Tree o = Tree::object();
        const Tree* main = pair.schema.find("definitions")->find("main");
        // The first "x" is often arbitrary; the second, added nine times in ten, follows "main"
        // and is the one that holds. A validator that also checked the first would report
        // violations that do not count.
        o.add(writtenName("x", e_.byte()), e_.chance(50) ? anyValue(2) : genValue(main, 0));
        o.add(writtenName("n", e_.chance(70) ? 0 : e_.byte()), std::move(value));
        if (e_.chance(90)) o.add(writtenName("x", e_.byte()), genValue(main, 0));
        value = std::move(o);
        continue;
      }
      Tree a = Tree::array();
      // The number comes before the nested value, which moves that value from index 0 to index 1
      // in the paths of this level.
      if (e_.chance(3)) a.add(Tree::scalar(spellNumber(randomNumber(true), e_.byte())));
      a.add(std::move(value));
      value = std::move(a);
    }
    pair.document = std::move(value);
    return pair;
  }

  // Borrowed from the caller, who must keep it alive during run() and can see afterwards how far
  // it was read.
  Entropy& e_;
  const Shape shape_;
  Draft draft_ = Draft::kNone;
  int defCount_ = 0;
  bool hasOther_ = false;
  bool deep_ = false;
  size_t budget_ = 40;  // schema objects with keywords, per pair
  // References and branches currently being followed, not a total: each step up is undone on
  // return, so sibling values start with the same allowance.
  int refHops_ = 0;
  // Null until the schema is in place. resolve() reads it without a check, so no value may be
  // generated from a "$ref" before it is set.
  const Tree* schemaRoot_ = nullptr;
  // Stays null when the pair has no second file; resolve() tests for that.
  const Tree* otherRoot_ = nullptr;
};

}  // namespace

Pair generatePair(Entropy& choices, Shape shape) { return Generator(choices, shape).run(); }

}  // namespace vmfv::differential
