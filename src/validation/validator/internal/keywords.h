// The schema keywords as the walk knows them: one row each, in the order of
// the checks of the per-value procedure. Internal to the validator.
//
// A row says where the keyword's check stands (its stage, and its place in
// the table), how to see that a node has it (the compiled form in
// compiler::SchemaNode), the subschemas it holds and how it reads them, and
// the check itself, which records the keyword's violation (report::Kind,
// named after the keyword; the catalogue gives its message). The walk's
// gates, the order of its checks and the plans' lists of subschemas all come
// from this table: a keyword is added here, and nowhere else in the walk.
// docs/adding-a-keyword.md walks through it.
//
//   uint64_t checks = presentIn(node) & stageMask(Stage::kStrings);   // bit i: row i
//   row(i).check<Probe>()(walker, node, facts, path, out);
#pragma once

#include <array>
#include <span>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "validation/compiler/schema_node.h"
#include "validation/json/decimal.h"
#include "report/field_path.h"
#include "validation/validator/internal/outputs.h"

namespace vmfv::validator::internal {

class Walker;
class ItemKeys;

// Where a check stands in the per-value procedure. Each kind of value runs
// some of the stages, in an order of its own (Walker::visit):
//   null, boolean: combinators, const and enum
//   number:        combinators, numbers, const and enum
//   string:        combinators, const and enum, strings
//   array:         combinators, arrays, const and enum
//   object:        combinators, objects, const and enum, declared members
enum class Stage : uint8_t {
  kProcedure,    // the reference and the type: the procedure's own first steps
  kCombinators,
  kNumbers,
  kConstEnum,
  kStrings,
  kArrays,
  kObjects,
  kMembers,
};

// The table has at most this many rows: a node's keywords are one mask, bit
// i for row i.
inline constexpr size_t kMaxKeywords = 64;

// What the checks of one value share: what its reading found, and what one
// check works out once for the others.
struct Facts {
  const char* at = nullptr;   // the value's first byte
  const char* end = nullptr;  // just past it, once known
  std::string_view text;      // a number as written; a string, decoded
  uint64_t count = 0;         // an array's elements, an object's distinct names
  ItemKeys* keys = nullptr;   // uniqueItems: the elements' keys
  const char* requiredSeen = nullptr;  // per required name, whether present (0 or 1)
  // Worked out by the first check that needs them:
  uint64_t codePoints = kUnknown;  // a string's length
  bool decimalParsed = false;      // a number's exact value, in the walker's buffer
  int8_t canonical = -1;  // const and enum: -1 not yet, 0 none (see KeywordChecks::canonical), 1 in the buffer
  static constexpr uint64_t kUnknown = UINT64_MAX;
};

template <class Out>
using CheckFn = void (*)(Walker&, const compiler::SchemaNode&, Facts&, const report::FieldPath&, Out&);

// How a keyword reads its subschemas.
enum class Reads : uint8_t {
  kNothing,    // it has none: a check on the value's own measure
  kSameValue,  // applies them to the value itself
  kParts,      // applies them to the value's members, elements or names
};

using SubschemaFn = void (*)(const compiler::SchemaNode&, const std::function<void(const compiler::SchemaNode&)>&);

struct KeywordRow {
  std::string_view name;  // as in a schema
  Stage stage;
  bool (*present)(const compiler::SchemaNode&);
  SubschemaFn subschemas;  // nullptr: none
  Reads reads;
  // It may read one value, or one part of it, more than once (alternatives,
  // conditions, patterns beside declared members): the walk then remembers
  // the answers of the references below it.
  bool readsTwice;
  // The check, for each kind of walk; nullptr where the stage's reading does
  // the keyword's work itself (the elements of items, the members of
  // properties) and the row only tells where.
  CheckFn<Probe> probe;
  CheckFn<Tally> tally;
  CheckFn<Full> full;

  template <class Out>
  CheckFn<Out> check() const {
    if constexpr (kIsProbe<Out>) {
      return probe;
    } else if constexpr (kIsTally<Out>) {
      return tally;
    } else {
      return full;
    }
  }
};

// The rows, in the order of the checks.
extern const KeywordRow kKeywords[];
std::span<const KeywordRow> keywordTable();
inline const KeywordRow& row(size_t index) { return kKeywords[index]; }

// The keywords of one stage, as a mask.
uint64_t stageMask(Stage stage);
// The keywords that `s` has, as a mask.
uint64_t presentIn(const compiler::SchemaNode& s);
// The row of the keyword `name`, as a mask: its first row ("format" has one
// among the number checks and one among the string checks).
uint64_t keywordBit(std::string_view name);
// The rows that hold subschemas (a reference among them), as a mask.
uint64_t subschemaRows();

// Calls f on every node that `s` holds (subschemas and reference); with
// `sameValue`, only those that apply to the value itself.
void forEachSubschema(const compiler::SchemaNode& s, bool sameValue,
                      const std::function<void(const compiler::SchemaNode&)>& f);

// The checks of the table, each for the three kinds of walk. A friend of the
// walker: they record through it.
struct KeywordChecks;

}  // namespace vmfv::validator::internal
