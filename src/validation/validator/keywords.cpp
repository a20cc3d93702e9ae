// The keyword table and the checks of its rows. The checks that walk
// subschemas hand over to the walker's readings (combinators.cpp,
// arrays.cpp, objects.cpp); the others are here, whole.
#include "validation/validator/internal/keywords.h"

#include <span>

#include "support/utf8.h"
#include "validation/document/canonical_text.h"
#include "validation/formats/format_check.h"
#include "validation/validator/internal/item_keys.h"
#include "validation/validator/internal/scratch.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

using compiler::SchemaNode;
using document::ValueKind;
using report::Details;
using report::FieldPath;
using report::Kind;
using Visitor = std::function<void(const SchemaNode&)>;

namespace {

int64_t asDetail(uint64_t n) { return static_cast<int64_t>(n); }

// Accepts null so that the table's rows can pass optional subschemas without testing them first.
void one(const SchemaNode* n, const Visitor& f) {
  if (n != nullptr) f(*n);
}
void each(const std::vector<const SchemaNode*>& nodes, const Visitor& f) {
  for (const SchemaNode* n : nodes) one(n, f);
}

// A code point takes one to four bytes (a stray byte counts as one), so the
// byte length alone often settles a bound without counting.
uint64_t codePoints(Facts& f) {
  // Counted at most once per value: minLength and maxLength share the number kept in the value's
  // Facts.
  if (f.codePoints == Facts::kUnknown) f.codePoints = utf8::countCodePoints(f.text);
  return f.codePoints;
}

}  // namespace

// The walker's friend, so that these static functions can use its private parts. The table's
// checks share one signature, which lets their addresses stand in the rows. A check returns
// silently when the value passes and calls record() when it does not. Most read their keyword's
// optional or pointer without testing it, so a check may run only on a node that its row's present
// function accepts.
struct KeywordChecks {
  // Parses the number once per value, for all numeric checks that need it exactly. The decimal
  // lives in the walker's scratch and the flag in the value's Facts, so the reference holds only
  // until another value's number is parsed there.
  static const json::Decimal& exactValue(Walker& w, Facts& f) {
    json::Decimal& x = w.scratch_->decimal;
    if (!f.decimalParsed) {
      x = json::Decimal::parse(f.text);
      f.decimalParsed = true;
    }
    return x;
  }

  // The value's canonical text in the walker's buffer, written once for
  // const and enum; false for a value without one (a number beyond the range
  // of a double) or one longer than every stored text, which equals none.
  static bool canonical(Walker& w, const SchemaNode& s, Facts& f) {
    // Three states: negative means not tried yet, 0 that no comparable text exists, 1 that the
    // scratch buffer holds this value's text. The buffer belongs to the walker and not to the
    // value, so nothing that walks another value may run between const and enum; they are the only
    // rows of their stage, and neither enters a subschema.
    if (f.canonical < 0) {
      std::string& out = w.scratch_->canonical;
      const ValueKind kind = document::kindAt(*f.at);
      if (kind == ValueKind::kArray || kind == ValueKind::kObject) {
        const document::CanonicalStatus status =
            document::writeCanonicalText(w.text_, f.at, out, w.plans_[s.id].longestText);
        // The false returned here does not mean "unequal". Both callers look at stop_ before they
        // record, so that a walk that has failed does not also report a const or enum violation.
        if (status == document::CanonicalStatus::kMalformed) {
          w.malformed();
          f.canonical = 0;
          return false;
        }
        f.canonical = status == document::CanonicalStatus::kOk ? 1 : 0;
      } else {
        // Strings do not come this way, because both callers compare them by decoded text. A
        // literal is copied as written; a number is brought to its canonical form first, so that
        // different spellings of one number can match the stored text.
        f.canonical = writeScalarCanonical(kind, std::string_view(f.at, static_cast<size_t>(f.end - f.at)), out)
                          ? 1 : 0;
      }
    }
    return f.canonical == 1;
  }
  // A string equals a stored string exactly when their decoded texts are
  // equal: no canonical text is written for it.
  static bool isString(const Facts& f) { return document::kindAt(*f.at) == ValueKind::kString; }

  template <class Out>
  static void constCheck(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    const NodePlan& plan = w.plans_[s.id];
    // A string is unequal at once when the plan has no stored string. For other values the order
    // around && matters: the buffer may hold an earlier value's text unless canonical() has just
    // returned true.
    const bool equal = isString(f) ? !plan.constString.empty() && plan.constString[0] == f.text
                                   : canonical(w, s, f) && w.scratch_->canonical == *s.constText;
    if (w.stop_ || equal) return;
    // The lambda runs only in a full walk that still has room for an entry. A probe just sets its
    // failed flag, and a tally adds one to its count and takes two from its score, so neither pays
    // for building details.
    w.record(out, Kind::kConst, s, p, f.at, [&](Details& d) { d.add("allowed", std::string_view(*s.constText)); });
  }
  template <class Out>
  static void enumCheck(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    const NodePlan& plan = w.plans_[s.id];
    bool found = false;
    if (isString(f)) {
      // The set, when the plan filled one, replaces the scan of the list. An empty set therefore
      // does not mean that nothing is allowed, only that enumStrings has to be searched. The
      // canonical texts below follow the same scheme with enumSet and enumTexts.
      if (!plan.enumStringSet.empty()) {
        found = plan.enumStringSet.contains(f.text);
      } else {
        for (const std::string& text : plan.enumStrings) found = found || text == f.text;
      }
    } else if (canonical(w, s, f)) {
      const std::string& text = w.scratch_->canonical;
      if (!s.enumSet.empty()) {
        found = s.enumSet.contains(std::string_view(text));
      } else {
        for (const std::string& stored : s.enumTexts) found = found || stored == text;
      }
    }
    if (w.stop_ || found) return;
    w.record(out, Kind::kEnum, s, p, f.at, [&](Details& d) {
      d.add("allowed", report::JoinedTexts{std::span<const std::string>(s.enumTexts)});
    });
  }

  // Combinators: the walker's.
  template <class Out>
  static void anyOf(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    w.anyOf(s, f.at, p, out);
  }
  template <class Out>
  static void oneOf(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    w.oneOf(s, f.at, p, out);
  }
  template <class Out>
  static void allOf(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    w.allOf(s, f.at, p, out);
  }
  template <class Out>
  static void notCheck(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // A probe is enough, since violations inside "not" are not reported: only whether there is one
    // matters, and the walk can stop at the first.
    Probe inner;
    w.visit(*s.notSchema, f.at, p, inner);
    // A walk that stopped early can leave failed unset, which would look like a match; hence the
    // test of stop_ before the answer is used.
    if (!w.stop_ && !inner.failed) w.record(out, Kind::kNot, s, p, f.at);
  }
  template <class Out>
  static void dependencies(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // "dependencies" speaks only about members, so any other kind of value passes without a
    // record.
    if (document::kindAt(*f.at) == ValueKind::kObject) w.dependencies(s, f.at, p, out);
  }
  template <class Out>
  static void condition(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    w.condition(s, f.at, p, out);
  }

  // Numbers, on the exact value.
  template <class Out>
  static void multipleOf(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // Decimal arithmetic matters here: 0.3 is a multiple of 0.1, although dividing the two as
    // doubles gives 2.9999999999999996.
    if (exactValue(w, f).isMultipleOf(*s.multipleOf)) return;
    w.record(out, Kind::kMultipleOf, s, p, f.at, [&](Details& d) { d.add("multiple", &*s.multipleOf); });
  }
  // The comparison of the value with a bound, -1, 0 or 1: as machine words
  // when both are small integers (the plan's word for the bound), else exact.
  static int compareWith(Walker& w, Facts& f, const std::optional<int64_t>& word, const json::Decimal& bound) {
    // Both sides must fit a machine word for the short way; if either does not, the exact decimals
    // decide. With a bound of 10, the text 12 gives 1, which maximum() refuses because it accepts
    // only results up to 0.
    if (word) {
      if (const std::optional<int64_t> value = json::Decimal::smallInteger(f.text)) {
        return *value < *word ? -1 : *value > *word ? 1 : 0;
      }
    }
    return exactValue(w, f).compare(bound);
  }
  template <class Out>
  static void maximum(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (compareWith(w, f, w.plans_[s.id].maximum, *s.maximum) <= 0) return;
    w.record(out, Kind::kMaximum, s, p, f.at, [&](Details& d) { d.add("max", &*s.maximum); });
  }
  template <class Out>
  static void exclusiveMaximum(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // Strictly below 0, so the bound itself fails: 10 against an exclusive maximum of 10 compares
    // as 0 and is recorded, whereas maximum() would let it pass.
    if (compareWith(w, f, w.plans_[s.id].exclusiveMaximum, *s.exclusiveMaximum) < 0) return;
    w.record(out, Kind::kExclusiveMaximum, s, p, f.at, [&](Details& d) { d.add("max", &*s.exclusiveMaximum); });
  }
  template <class Out>
  static void minimum(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (compareWith(w, f, w.plans_[s.id].minimum, *s.minimum) >= 0) return;
    w.record(out, Kind::kMinimum, s, p, f.at, [&](Details& d) { d.add("min", &*s.minimum); });
  }
  template <class Out>
  static void exclusiveMinimum(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (compareWith(w, f, w.plans_[s.id].exclusiveMinimum, *s.exclusiveMinimum) > 0) return;
    w.record(out, Kind::kExclusiveMinimum, s, p, f.at, [&](Details& d) { d.add("min", &*s.exclusiveMinimum); });
  }
  // Every known format rejects a value that is not a string.
  template <class Out>
  static void numberFormat(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    w.record(out, Kind::kFormat, s, p, f.at, [&](Details& d) { d.add("format", s.formatName); });
  }

  // Strings, on the decoded text.
  template <class Out>
  static void minLength(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    const uint64_t min = *s.minLength;
    // Counting is the last resort. With a minimum of 5, a text of 4 bytes cannot have 5 code
    // points and fails at once; one of 20 bytes has at least 20 / 4 = 5 and passes at once; only 5
    // to 19 bytes have to be counted.
    if (f.text.size() >= min && (f.text.size() / 4 >= min || codePoints(f) >= min)) return;
    w.record(out, Kind::kMinLength, s, p, f.at, [&](Details& d) { d.add("min", asDetail(min)); });
  }
  template <class Out>
  static void maxLength(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    const uint64_t max = *s.maxLength;
    // A text has no more code points than bytes, so a byte length within the bound settles it.
    // With a maximum of 4, three letters of two bytes each make 6 bytes, are counted as 3, and
    // pass.
    if (f.text.size() <= max || codePoints(f) <= max) return;
    w.record(out, Kind::kMaxLength, s, p, f.at, [&](Details& d) { d.add("max", asDetail(max)); });
  }
  template <class Out>
  static void pattern(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (s.pattern->search(f.text)) return;
    w.record(out, Kind::kPattern, s, p, f.at,
             [&](Details& d) { d.add("pattern", report::PatternText{s.pattern->source()}); });
  }
  template <class Out>
  static void stringFormat(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (formats::checkString(*s.format, f.text)) return;
    w.record(out, Kind::kFormat, s, p, f.at, [&](Details& d) { d.add("format", s.formatName); });
  }

  // Arrays, on what the reading of the elements found.
  template <class Out>
  static void additionalItems(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // A schema is walked with the elements; only false records here.
    if (s.additionalItems.kind != compiler::Additional::Kind::kFalse || f.count <= s.itemsList.size()) return;
    // One violation at the array stands for all surplus elements: two positional schemas and five
    // elements give one entry, not three.
    w.record(out, Kind::kAdditionalItems, s, p, f.at);
  }
  template <class Out>
  static void minItems(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (f.count >= *s.minItems) return;
    w.record(out, Kind::kMinItems, s, p, f.at, [&](Details& d) { d.add("min", asDetail(*s.minItems)); });
  }
  template <class Out>
  static void maxItems(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (f.count <= *s.maxItems) return;
    w.record(out, Kind::kMaxItems, s, p, f.at, [&](Details& d) { d.add("max", asDetail(*s.maxItems)); });
  }
  template <class Out>
  static void uniqueItems(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // The callback has no return value with which to end the search, so this flag turns the
    // remaining calls into no-ops once a probe has failed, a full list has reached its ceiling or
    // the walk has stopped. Each pair is a violation of its own: three equal elements give two,
    // for (0, 1) and (1, 2).
    bool stop = false;
    f.keys->findRepeats([&](uint64_t i, uint64_t j) {
      if (stop) return;
      w.record(out, Kind::kUniqueItems, s, p, f.at, [&](Details& d) {
        d.add("type", std::string_view("array"));
        d.add("i", asDetail(i));
        d.add("j", asDetail(j));
      });
      stop = w.stopped(out);
    });
  }
  template <class Out>
  static void contains(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    w.contains(s, f.at, p, out);
  }

  // Objects, on what the reading of the members found.
  template <class Out>
  static void minProperties(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (f.count >= *s.minProperties) return;
    w.record(out, Kind::kMinProperties, s, p, f.at, [&](Details& d) { d.add("min", asDetail(*s.minProperties)); });
  }
  template <class Out>
  static void maxProperties(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    if (f.count <= *s.maxProperties) return;
    w.record(out, Kind::kMaxProperties, s, p, f.at, [&](Details& d) { d.add("max", asDetail(*s.maxProperties)); });
  }
  template <class Out>
  static void required(Walker& w, const SchemaNode& s, Facts& f, const FieldPath& p, Out& out) {
    // requiredSeen runs parallel to s.required, so both are read with the same index. Names that
    // are present raise the score, which helps to choose among failing alternatives: in a tally,
    // two names present and one absent give 1 + 1 - 2 = 0. Only a failed walk ends the loop early;
    // a list that is full turns down further entries in record().
    for (size_t i = 0; i < s.required.size() && !w.stop_; ++i) {
      if (f.requiredSeen[i] != 0) {
        addScore(out, 1);
      } else {
        const std::string_view name = s.required[i];
        w.record(out, Kind::kRequired, s, p, f.at, [&](Details& d) { d.add("property", name); });
      }
    }
  }
};

namespace {

// A row whose check is KeywordChecks::Name, for each kind of walk.
#define VMFV_CHECKS(Name) &KeywordChecks::Name<Probe>, &KeywordChecks::Name<Tally>, &KeywordChecks::Name<Full>
// Fills the same three slots, in the order probe, tally, full. runChecks() passes over a null
// check, so a row without one can still be present in a node's mask, while its work is done
// elsewhere in the walk.
#define VMFV_NO_CHECK nullptr, nullptr, nullptr

using AK = compiler::Additional::Kind;

}  // namespace

// In the order of the checks: within a stage, this table's order is the
// order in which the walk checks a value.
constexpr KeywordRow kKeywords[] = {
    {"$ref", Stage::kProcedure, [](const SchemaNode& s) { return s.ref != nullptr; },
     [](const SchemaNode& s, const Visitor& f) { one(s.ref, f); }, Reads::kSameValue, false, VMFV_NO_CHECK},
    {"type", Stage::kProcedure, [](const SchemaNode& s) { return s.hasType; }, nullptr,
     Reads::kNothing, false, VMFV_NO_CHECK},

    {"anyOf", Stage::kCombinators, [](const SchemaNode& s) { return !s.anyOf.empty(); },
     [](const SchemaNode& s, const Visitor& f) { each(s.anyOf, f); }, Reads::kSameValue, true, VMFV_CHECKS(anyOf)},
    {"oneOf", Stage::kCombinators, [](const SchemaNode& s) { return !s.oneOf.empty(); },
     [](const SchemaNode& s, const Visitor& f) { each(s.oneOf, f); }, Reads::kSameValue, true, VMFV_CHECKS(oneOf)},
    {"allOf", Stage::kCombinators, [](const SchemaNode& s) { return !s.allOf.empty(); },
     [](const SchemaNode& s, const Visitor& f) { each(s.allOf, f); }, Reads::kSameValue, true, VMFV_CHECKS(allOf)},
    {"not", Stage::kCombinators, [](const SchemaNode& s) { return s.notSchema != nullptr; },
     [](const SchemaNode& s, const Visitor& f) { one(s.notSchema, f); }, Reads::kSameValue, true,
     VMFV_CHECKS(notCheck)},
    {"dependencies", Stage::kCombinators,
     [](const SchemaNode& s) { return !s.dependencies.empty(); },
     [](const SchemaNode& s, const Visitor& f) {
       // A dependency may have no schema, as when it only lists names; one() then passes over it.
       for (const compiler::Dependency& d : s.dependencies) one(d.schema, f);
     },
     Reads::kSameValue, true, VMFV_CHECKS(dependencies)},
    // "if" does nothing without "then" or "else".
    {"if", Stage::kCombinators,
     [](const SchemaNode& s) { return s.ifSchema != nullptr && (s.thenSchema != nullptr || s.elseSchema != nullptr); },
     [](const SchemaNode& s, const Visitor& f) {
       // Any of the three may be null. The branches are handed over whichever way the condition
       // would go, because this looks at the schema alone and not at a value.
       one(s.ifSchema, f);
       one(s.thenSchema, f);
       one(s.elseSchema, f);
     },
     Reads::kSameValue, true, VMFV_CHECKS(condition)},

    {"multipleOf", Stage::kNumbers, [](const SchemaNode& s) { return s.multipleOf.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(multipleOf)},
    {"maximum", Stage::kNumbers, [](const SchemaNode& s) { return s.maximum.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(maximum)},
    {"exclusiveMaximum", Stage::kNumbers,
     [](const SchemaNode& s) { return s.exclusiveMaximum.has_value(); }, nullptr, Reads::kNothing, false,
     VMFV_CHECKS(exclusiveMaximum)},
    {"minimum", Stage::kNumbers, [](const SchemaNode& s) { return s.minimum.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(minimum)},
    {"exclusiveMinimum", Stage::kNumbers,
     [](const SchemaNode& s) { return s.exclusiveMinimum.has_value(); }, nullptr, Reads::kNothing, false,
     VMFV_CHECKS(exclusiveMinimum)},
    // A format name outside the table accepts every value.
    {"format", Stage::kNumbers, [](const SchemaNode& s) { return s.format.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(numberFormat)},

    {"const", Stage::kConstEnum, [](const SchemaNode& s) { return s.constText.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(constCheck)},
    {"enum", Stage::kConstEnum, [](const SchemaNode& s) { return !s.enumTexts.empty(); }, nullptr,
     Reads::kNothing, false, VMFV_CHECKS(enumCheck)},

    {"minLength", Stage::kStrings, [](const SchemaNode& s) { return s.minLength.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(minLength)},
    {"maxLength", Stage::kStrings, [](const SchemaNode& s) { return s.maxLength.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(maxLength)},
    {"pattern", Stage::kStrings, [](const SchemaNode& s) { return s.pattern != nullptr; },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(pattern)},
    {"format", Stage::kStrings, [](const SchemaNode& s) { return s.format.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(stringFormat)},

    // The elements are walked by the reading of the array (arrays.cpp)
    // against "items", and past positional items against additionalItems.
    // An empty list of items takes additionalItems out of play.
    {"items", Stage::kArrays,
     [](const SchemaNode& s) { return s.itemsIsList ? !s.itemsList.empty() : s.items != nullptr; },
     [](const SchemaNode& s, const Visitor& f) {
       // Both forms are offered without looking at itemsIsList; the one that is not set is null or
       // empty and adds nothing.
       one(s.items, f);
       each(s.itemsList, f);
     },
     Reads::kParts, false, VMFV_NO_CHECK},
    {"additionalItems", Stage::kArrays,
     [](const SchemaNode& s) {
       // The list must be non-empty as well as a list: with no positional schemas there is no
       // "past the list" for additionalItems to govern.
       return s.itemsIsList && !s.itemsList.empty() &&
              (s.additionalItems.kind == AK::kFalse || s.additionalItems.kind == AK::kSchema);
     },
     [](const SchemaNode& s, const Visitor& f) { one(s.additionalItems.node, f); }, Reads::kParts, false,
     VMFV_CHECKS(additionalItems)},
    {"minItems", Stage::kArrays, [](const SchemaNode& s) { return s.minItems.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(minItems)},
    {"maxItems", Stage::kArrays, [](const SchemaNode& s) { return s.maxItems.has_value(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(maxItems)},
    {"uniqueItems", Stage::kArrays, [](const SchemaNode& s) { return s.uniqueItems; },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(uniqueItems)},
    {"contains", Stage::kArrays, [](const SchemaNode& s) { return s.contains != nullptr; },
     [](const SchemaNode& s, const Visitor& f) { one(s.contains, f); }, Reads::kParts, true,
     VMFV_CHECKS(contains)},

    // The members are read by the reading of the object (objects.cpp), which
    // puts what patternProperties, additionalProperties and propertyNames
    // found after the checked rows before them, member by member.
    {"minProperties", Stage::kObjects,
     [](const SchemaNode& s) { return s.minProperties.has_value(); }, nullptr, Reads::kNothing, false,
     VMFV_CHECKS(minProperties)},
    {"maxProperties", Stage::kObjects,
     [](const SchemaNode& s) { return s.maxProperties.has_value(); }, nullptr, Reads::kNothing, false,
     VMFV_CHECKS(maxProperties)},
    {"required", Stage::kObjects, [](const SchemaNode& s) { return !s.required.empty(); },
     nullptr, Reads::kNothing, false, VMFV_CHECKS(required)},
    // A member may be matched by patterns and be declared: read twice.
    {"patternProperties", Stage::kObjects,
     [](const SchemaNode& s) { return !s.patternProperties.empty(); },
     [](const SchemaNode& s, const Visitor& f) {
       for (const compiler::PatternProperty& pp : s.patternProperties) one(pp.node, f);
     },
     Reads::kParts, true, VMFV_NO_CHECK},
    {"additionalProperties", Stage::kObjects,
     [](const SchemaNode& s) {
       // Of the two kinds, only a schema leads to a node to visit; for false, the visitor below
       // relies on one() to pass over a null node.
       return s.additionalProperties.kind == AK::kFalse || s.additionalProperties.kind == AK::kSchema;
     },
     [](const SchemaNode& s, const Visitor& f) { one(s.additionalProperties.node, f); }, Reads::kParts, false,
     VMFV_NO_CHECK},
    {"propertyNames", Stage::kObjects,
     [](const SchemaNode& s) { return s.propertyNames != nullptr; },
     [](const SchemaNode& s, const Visitor& f) { one(s.propertyNames, f); }, Reads::kParts, false, VMFV_NO_CHECK},

    {"properties", Stage::kMembers, [](const SchemaNode& s) { return !s.properties.empty(); },
     [](const SchemaNode& s, const Visitor& f) {
       for (const compiler::DeclaredProperty& d : s.properties) one(d.node, f);
     },
     Reads::kParts, false, VMFV_NO_CHECK},
};
// A row's index is its bit in the masks. The table has 33 rows, so "properties", the last, is bit
// 32: shifts must start from uint64_t{1}, as a 32-bit one would be too narrow.
static_assert(std::size(kKeywords) <= kMaxKeywords, "a node's keywords are one mask");

#undef VMFV_CHECKS
#undef VMFV_NO_CHECK

namespace {

// Gives the first row of that name, or 0 for an unknown one. "format" has two rows, and this finds
// the one for numbers, bit 13, and not the one for strings, bit 19.
constexpr uint64_t bitOf(std::string_view name) {
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    if (kKeywords[i].name == name) return uint64_t{1} << i;
  }
  return 0;
}

// Groups the rows' bits by stage, with the stage's enum value as the index. The rows use eight
// stages, which fill the array: a further stage needs a larger one. Since the masks are constexpr,
// an index out of range stops the build.
constexpr std::array<uint64_t, 8> stageMasks() {
  std::array<uint64_t, 8> m{};
  for (size_t i = 0; i < std::size(kKeywords); ++i) m[static_cast<size_t>(kKeywords[i].stage)] |= uint64_t{1} << i;
  return m;
}
constexpr std::array<uint64_t, 8> kStageMasks = stageMasks();

// The object stage's rows without a check of their own are put in place by
// the reading of the object after those with one: they must come last.
constexpr uint64_t kMemberChecks = bitOf("patternProperties") | bitOf("additionalProperties") | bitOf("propertyNames");
// patternProperties is bit 29, so taking one from its mask leaves bits 0 to 28, and the complement
// keeps 29 and up. Within the object stage, that must be exactly bits 29, 30 and 31. A new object
// row with a check of its own therefore has to go before patternProperties, or the build stops
// here.
static_assert((kStageMasks[static_cast<size_t>(Stage::kObjects)] & ~(bitOf("patternProperties") - 1)) == kMemberChecks,
              "patternProperties, additionalProperties and propertyNames close the object stage");

}  // namespace

std::span<const KeywordRow> keywordTable() { return kKeywords; }

uint64_t stageMask(Stage stage) { return kStageMasks[static_cast<size_t>(stage)]; }

// Asks every row's present function, so a node with a known format gets both format bits; the
// stage masks later separate the one for numbers from the one for strings.
uint64_t presentIn(const SchemaNode& s) {
  uint64_t mask = 0;
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    if (kKeywords[i].present(s)) mask |= uint64_t{1} << i;
  }
  return mask;
}

// For a name with two rows this is only the first row's bit; code that needs both format rows
// cannot get them from here.
uint64_t keywordBit(std::string_view name) { return bitOf(name); }

// Depends on the table alone and not on a node: a bit says that the row can lead to subschemas,
// not that a given node has any. To ask about a node, combine it with presentIn().
uint64_t subschemaRows() {
  uint64_t mask = 0;
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    if (kKeywords[i].subschemas != nullptr) mask |= uint64_t{1} << i;
  }
  return mask;
}

// With sameValue, only rows that apply their subschemas to the value itself are followed, $ref and
// the combinators, and not those that move on to elements, members or names. Presence is not
// tested: an "if" without "then" or "else" still hands over its condition, although the walk
// ignores it. A node reached through two keywords is passed to f twice.
void forEachSubschema(const SchemaNode& s, bool sameValue, const Visitor& f) {
  for (const KeywordRow& r : kKeywords) {
    if (r.subschemas == nullptr || (sameValue && r.reads != Reads::kSameValue)) continue;
    r.subschemas(s, f);
  }
}

}  // namespace vmfv::validator::internal
