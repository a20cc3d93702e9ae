// The walk over the text against the tree walker kept as the reference:
// random schema/document pairs from fixed seeds, and the pairs on which the
// two once parted, must give byte-for-byte the same report.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "validation/validator/validator.h"
#include "validator/differential/compare.h"

namespace vmfv::differential {
namespace {

std::vector<uint8_t> seededBytes(uint64_t seed, size_t size) {
  std::mt19937_64 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Differential, RandomPairsGiveTheSameReport) {
  constexpr uint64_t kPairs = 3000;
  size_t valid = 0, invalid = 0, cycles = 0, otherFailures = 0;
  std::vector<uint64_t> differing;
  for (uint64_t seed = 1; seed <= kPairs; ++seed) {
    const std::vector<uint8_t> bytes = seededBytes(seed, 2048);
    Entropy choices(bytes);
    const Pair pair = generatePair(choices);
    const Reports r = runBoth(pair);
    if (r.reference != r.walk && !knownDifference(pair, r)) {
      // The first few are cut down and shown; the rest are listed by seed.
      if (differing.size() < 3) {
        const Pair small = shrink(pair, reportsDiffer);
        ADD_FAILURE() << "seed " << seed << ": the reports differ; cut down to:\n" << describe(small, runBoth(small));
      }
      differing.push_back(seed);
      continue;
    }
    if (startsWith(r.reference, "The document is valid")) {
      ++valid;
    } else if (startsWith(r.reference, "The document is not valid")) {
      ++invalid;
    } else if (startsWith(r.reference, "Schema validation error: schema cycle")) {
      ++cycles;
    } else {
      ++otherFailures;
    }
  }
  if (!differing.empty()) {
    std::string seeds;
    for (uint64_t seed : differing) seeds.append(" ").append(std::to_string(seed));
    ADD_FAILURE() << differing.size() << " of " << kPairs << " pairs differ, seeds:" << seeds;
  }
  // The comparison only means something when the pairs reach both verdicts
  // and the cycle check, and few schemas fail to compile.
  const size_t total = valid + invalid + cycles + otherFailures;
  EXPECT_GT(valid * 5, total) << valid << " valid of " << total;
  EXPECT_GT(invalid * 5, total) << invalid << " not valid of " << total;
  EXPECT_GT(cycles, 0u);
  EXPECT_LT(otherFailures * 5, total) << otherFailures << " schema failures of " << total;
}

// Arrays of megabytes, whose second half the walk hands to a second worker.
TEST(Differential, LargeArraysGiveTheSameReport) {
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    const std::vector<uint8_t> bytes = seededBytes(seed, 2048);
    Entropy choices(bytes);
    const Pair pair = generatePair(choices, Shape{.largeArray = true});
    const Reports r = runBoth(pair);
    if (r.reference == r.walk || knownDifference(pair, r)) continue;
    ADD_FAILURE() << "seed " << seed << ": the reports differ:\n" << describe(pair, r);
  }
}

// A run that lists at most N violations lists the first N of the whole list,
// whichever order the text gives them in: every failing pair at limits from
// one to its count, with and without the second worker.
TEST(Differential, LimitedRunsListTheFirstEntries) {
  size_t checked = 0;
  auto check = [&](uint64_t seed, const Pair& pair) {
    const Reports r = runBoth(pair);
    if (r.reference != r.walk || knownDifference(pair, r)) return;  // the test above says why
    const size_t count = violationCount(r.reference);
    if (count < 2) return;
    for (size_t limit : {size_t{1}, size_t{2}, count / 2, count - 1, count, 1 + seed % count}) {
      if (limit == 0) continue;
      const std::string walk = runWalk(pair, validator::Ceilings{limit, validator::kMaxReportBytes});
      const std::string expected = firstEntries(r.reference, limit);
      if (walk != expected) {
        ADD_FAILURE() << "seed " << seed << ", at most " << limit << " violations:\n"
                      << describe(pair, Reports{expected, walk});
        return;
      }
      ++checked;
    }
  };
  for (uint64_t seed = 1; seed <= 1500; ++seed) {
    const std::vector<uint8_t> bytes = seededBytes(seed, 2048);
    Entropy choices(bytes);
    check(seed, generatePair(choices));
  }
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const std::vector<uint8_t> bytes = seededBytes(seed, 2048);
    Entropy choices(bytes);
    check(seed, generatePair(choices, Shape{.largeArray = true}));
  }
  EXPECT_GT(checked, 1000u);
}

// More violations in one object than a limited run may hold beside its
// ceiling: the walk starts again, reading objects in the order of their
// checks, and must still list exactly the first ones.
TEST(Differential, LimitedRunsOfWideObjects) {
  std::string document = R"({"z": "not a number", "items": [)";
  for (int i = 0; i < 70000; ++i) document += (i == 0 ? "" : ",") + std::to_string(i);
  document += R"(], "a": "x")";
  for (int i = 0; i < 70000; ++i) document += ",\"m" + std::to_string(i) + "\": " + std::to_string(3 + i % 7);
  document += "}";
  const std::string schema = R"({"properties": {"a": {"type": "integer"}, "z": {"type": "integer"},
      "items": {"items": {"maximum": 10}}}, "patternProperties": {"^m": {"maximum": 2}},
      "required": ["q"]})";
  const std::string whole = runBoth(schema, document).reference;
  ASSERT_GT(violationCount(whole), size_t{100000});
  for (size_t limit : {size_t{1}, size_t{5}, size_t{70000}}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(runWalk(schema, document, validator::Ceilings{limit, validator::kMaxReportBytes}),
              firstEntries(whole, limit));
  }
}

// Pairs on which the two walks once gave different reports, cut down.
TEST(Differential, PairsThatOncePartedGiveTheSameReport) {
  struct Case {
    const char* name;
    const char* schema;
    const char* document;
  };
  const Case cases[] = {
      {"duplicate member, later value holds", R"({"properties": {"a": {"type": "string"}}})",
       R"({"a": 1, "\u0061": "x"})"},
      // The replaced value leads into a cycle; the value that holds does not.
      {"cycle inside a replaced member",
       R"({"properties": {"a": {"properties": {"b": {"$ref": "#/definitions/d"}}}},
           "definitions": {"d": {"$ref": "#/definitions/d"}}})",
       R"({"a": {"b": 1}, "a": {}})"},
      // Messages that show an escaped member name.
      {"escaped name, additional property", R"({"additionalProperties": false})", R"({"\u0061bc": 1})"},
      {"escaped name, property names", R"({"propertyNames": {"maxLength": 0}})", R"({"x": 1, "a\\b": 2})"},
      // The cycle lies behind an alternative that fails before reaching it.
      {"cycle behind a failing alternative",
       R"({"anyOf": [{"type": "string"}, {"anyOf": [{"maxProperties": 0}], "oneOf": [{"$ref": "#"}, {}]}]})",
       R"({"a": 0})"},
      // Single alternatives, and alternatives below a failing one, are walked
      // without a probe in front: the cycle behind "not" or "if" is met or not
      // as the reference meets it.
      {"cycle after a single failing alternative", R"({"anyOf": [{"type": "object"}], "not": {"$ref": ""}})",
       "0"},
      {"cycle after oneOf inside allOf", R"({"allOf": [{"oneOf": [{}, {}], "not": {"$ref": ""}}]})", "0"},
      {"cycle in a condition after not", R"({"not": {}, "if": {"$ref": ""}, "then": {}})", "0"},
      // The probe of "not" stops at "required" before the member names reach the cycle.
      {"cycle behind a failing required",
       R"({"not": {"required": ["x"], "propertyNames": {"$ref": "#/definitions/d"}},
           "definitions": {"d": {"$ref": "#/definitions/d"}}})",
       R"({"a": 0})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reports r = runBoth(c.schema, c.document);
    EXPECT_EQ(r.walk, r.reference) << "schema: " << c.schema << "\ndocument: " << c.document;
  }
}

// A name repeated at every level of a recursive schema: past some depth the
// walk once validated the earlier value, level after level. In one value,
// and in every element of an array large enough to be read in two halves.
TEST(Differential, RepeatedNamesAlongARecursiveSchema) {
  const std::string chainSchema =
      R"({"type": "object", "properties": {"v": {"type": "integer"}, "next": {"$ref": "#/definitions/c"}},
          "required": ["v"], "additionalProperties": false})";
  const std::string schema = R"({"definitions": {"c": )" + chainSchema + R"(}, "$ref": "#/definitions/c"})";
  const std::string arraySchema = R"({"definitions": {"c": )" + chainSchema + R"(}, "items": {"$ref": "#/definitions/c"}})";
  auto chain = [](int depth, const char* next) {
    std::string c = R"({"v": 0})";
    for (int i = 0; i < depth; ++i) c = R"({"v": "first", ")" + std::string(next) + "\": " + c + ", \"v\": " + std::to_string(i) + "}";
    return c;
  };
  for (const char* next : {"next", "\\u006eext"}) {
    SCOPED_TRACE(next);
    const std::string one = chain(30, next);
    Reports r = runBoth(schema, one);
    EXPECT_EQ(r.walk, r.reference);
    EXPECT_EQ(r.walk, "The document is valid\n");

    std::string array = "[" + one;
    while (array.size() < (size_t{3} << 20)) array += ",\n" + one;
    array += "]";
    r = runBoth(arraySchema, array);
    EXPECT_EQ(r.walk, r.reference);
    EXPECT_EQ(r.walk, "The document is valid\n");
  }
}

// Every other difference is a fault: the excuses stay narrow.
TEST(Differential, OnlyTheListedDifferencesAreExcused) {
  Pair pair;
  pair.schema = Tree::object();
  const Reports differ{"The document is valid\n", "The document is not valid. Found 1 errors:\n"};
  pair.document = Tree::array();
  pair.document.add(Tree::scalar("1e400"));
  EXPECT_TRUE(knownDifference(pair, differ));
  pair.document.children[0] = Tree::scalar("1e300");
  EXPECT_FALSE(knownDifference(pair, differ));

  const std::string nearCeiling = std::string("The document is not valid. Found ")
                                      .append(std::to_string(validator::kMaxViolations / 2))
                                      .append(" errors:\n");
  EXPECT_TRUE(knownDifference(pair, {nearCeiling, "The document is valid\n"}));
  EXPECT_FALSE(knownDifference(pair, {"The document is not valid. Found 5000 errors:\n", "The document is valid\n"}));
}

// A difference that the shrinker loses is a finding nobody can read.
TEST(Differential, ShrinkKeepsTheDifferenceAndCutsTheRest) {
  Pair pair;
  pair.schema = Tree::object(2);
  pair.schema.add("type", Tree::scalar("\"object\""));
  pair.schema.add("minProperties", Tree::scalar("1"));
  pair.document = Tree::array(1);
  for (int i = 0; i < 5; ++i) {
    Tree element = Tree::object(3);
    element.add("x", Tree::scalar(i == 3 ? "\"needle\"" : "12345"));
    pair.document.add(std::move(element));
  }
  auto hasNeedle = [](const Pair& p) { return writeTree(p.document).find("needle") != std::string::npos; };
  const Pair small = shrink(pair, +hasNeedle);
  EXPECT_EQ(writeTree(small.document), "\"needle\"");
  EXPECT_EQ(writeTree(small.schema), "{}");
}

}  // namespace
}  // namespace vmfv::differential
