/*
 * Checks evaluatePointer against one fixed document. Each case gives the pointer already split
 * into tokens, and expects either the canonical text of the value reached or the exact failure
 * message.
 */
#include "validation/compiler/pointer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "validation/json/canonical.h"
#include "validation/json/value.h"

namespace vmfv::compiler {
namespace {

TEST(EvaluatePointer, ReachesValuesOrNamesTheFaultyToken) {
  auto document = json::decode(R"({"a": [10, 20, {"b/c": 1, "d~e": 2, "~1": 3}], "": {"x": "y"}, "s": "str"})");
  ASSERT_TRUE(document.ok()) << document.message();
  const json::Value& root = document.value()->root();

  struct Case {
    // Already split at "/" but still escaped: "b~1c" has to reach the member "b/c".
    std::vector<std::string> tokens;
    const char* expected;  // canonical text of the value reached, or the failure
  };
  // Array indexes may carry a sign or leading zeros, so "+1" reaches 20 and "002" the third
  // element. The upper bound in the message is exclusive: with three elements, "3" is out of
  // bound. "-1" is a number and so out of bound, while twenty nines count as invalid. A missing
  // key is reported unescaped ('b/d'), a token applied to a scalar as written ('~1').
  const Case cases[] = {
      {{}, R"({"":{"x":"y"},"a":[10,20,{"b/c":1,"d~e":2,"~1":3}],"s":"str"})"},
      {{"a", "0"}, "10"},
      {{"a", "+1"}, "20"},
      {{"a", "002", "b~1c"}, "1"},
      {{"a", "2", "d~0e"}, "2"},
      {{"a", "2", "~01"}, "3"},  // "~1" first, then "~0": the member named "~1"
      {{"", "x"}, R"("y")"},
      {{"a", "-1"}, "Out of bound array[0,3] index '-1'"},
      {{"a", "3"}, "Out of bound array[0,3] index '3'"},
      {{"a", "x"}, "Invalid array index 'x'"},
      {{"a", ""}, "Invalid array index ''"},
      {{"a", "1.0"}, "Invalid array index '1.0'"},
      {{"a", "1 "}, "Invalid array index '1 '"},
      {{"a", "99999999999999999999"}, "Invalid array index '99999999999999999999'"},
      {{"a", "2", "b~1d"}, "Object has no key 'b/d'"},
      {{"missing", "0"}, "Object has no key 'missing'"},
      {{"s", "0"}, "Invalid token reference '0'"},
      {{"a", "0", "~1"}, "Invalid token reference '~1'"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& t : c.tokens) trace += "/" + t;
    SCOPED_TRACE(trace);
    Result<const json::Value*> reached = evaluatePointer(root, c.tokens);
    if (reached.ok()) {
      // Canonical text sorts member names, so the whole document comes back with "" before "a".
      Result<std::string> text = json::canonicalJsonText(*reached.value());
      ASSERT_TRUE(text.ok());
      EXPECT_EQ(text.value(), c.expected);
    } else {
      EXPECT_EQ(reached.message(), c.expected);
    }
  }
}

}  // namespace
}  // namespace vmfv::compiler
