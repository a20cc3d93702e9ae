// The checks that belong to one kind of value: numbers, strings and arrays,
// read in the text. Objects are in objects.cpp.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "support/utf8.h"
#include "syntax/scanner.h"
#include "validation/formats/format_check.h"
#include "validation/json/decimal.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

using document::ValueKind;

namespace {

int64_t asDetail(uint64_t n) { return static_cast<int64_t>(n); }

}  // namespace

// Each bound that fails records its own entry, in the order the checks stand, so one number can
// yield several. The point at the end is added whether or not a check failed.
template <class Out>
void Walker::numberChecks(const SchemaNode& s, std::string_view number, const char* v,
                          const FieldPath& p, Out& out) {
  if (s.multipleOf || s.maximum || s.exclusiveMaximum || s.minimum || s.exclusiveMinimum) {
    const json::Decimal x = json::Decimal::parse(number);
    if (s.multipleOf && !x.isMultipleOf(*s.multipleOf)) {
      record(out, report::Kind::kMultipleOf, p, v,
             [&](report::Details& d) { d.add("multiple", &*s.multipleOf); });
    }
    if (s.maximum && x.compare(*s.maximum) > 0) {
      record(out, report::Kind::kNumberLte, p, v,
             [&](report::Details& d) { d.add("max", &*s.maximum); });
    }
    // The exclusive bounds fail on equality too: with exclusiveMaximum 10 the number 10 compares
    // as 0 and is recorded, while maximum 10 lets it pass.
    if (s.exclusiveMaximum && x.compare(*s.exclusiveMaximum) >= 0) {
      record(out, report::Kind::kNumberLt, p, v,
             [&](report::Details& d) { d.add("max", &*s.exclusiveMaximum); });
    }
    if (s.minimum && x.compare(*s.minimum) < 0) {
      record(out, report::Kind::kNumberGte, p, v,
             [&](report::Details& d) { d.add("min", &*s.minimum); });
    }
    if (s.exclusiveMinimum && x.compare(*s.exclusiveMinimum) <= 0) {
      record(out, report::Kind::kNumberGt, p, v,
             [&](report::Details& d) { d.add("min", &*s.exclusiveMinimum); });
    }
  }
  // Every known format rejects a value that is not a string.
  if (s.format.has_value()) {
    record(out, report::Kind::kFormat, p, v, [&](report::Details& d) { d.add("format", s.formatName); });
  }
  addScore(out, 1);
}

// The checks are independent: a string that is too short is still tested against the pattern and
// the format, and may record an entry for each.
template <class Out>
void Walker::stringChecks(const SchemaNode& s, std::string_view text, const char* v,
                          const FieldPath& p, Out& out) {
  if (s.minLength || s.maxLength) {
    // A code point takes one to four bytes (a stray byte counts as one), so
    // the byte length alone often settles both bounds without counting.
    uint64_t count = text.size();
    // Both bounds share one count, made at most once and only if the byte length leaves a bound
    // open.
    bool counted = false;
    auto codePoints = [&] {
      if (!counted) {
        count = utf8::countCodePoints(text);
        counted = true;
      }
      return count;
    };
    // A quarter of the bytes is the fewest code points there can be. With minLength 3, 2 bytes
    // fail and 12 pass uncounted (12 / 4 = 3); 8 bytes are counted, and two four-byte characters
    // fail.
    if (s.minLength && (text.size() < *s.minLength ||
                        (text.size() / 4 < *s.minLength && codePoints() < *s.minLength))) {
      record(out, report::Kind::kStringGte, p, v,
             [&](report::Details& d) { d.add("min", asDetail(*s.minLength)); });
    }
    // No string has more code points than bytes, so only a longer one is counted. With maxLength
    // 5, 6 bytes holding three two-byte characters count as 3 and pass.
    if (s.maxLength && text.size() > *s.maxLength && codePoints() > *s.maxLength) {
      record(out, report::Kind::kStringLte, p, v,
             [&](report::Details& d) { d.add("max", asDetail(*s.maxLength)); });
    }
  }
  if (s.pattern != nullptr && !s.pattern->search(text)) {
    record(out, report::Kind::kPattern, p, v, [&](report::Details& d) {
      d.add("pattern", report::PatternText{s.pattern->source()});
    });
  }
  if (s.format.has_value() && !formats::checkString(*s.format, text)) {
    record(out, report::Kind::kFormat, p, v, [&](report::Details& d) { d.add("format", s.formatName); });
  }
  addScore(out, 1);
}

// Walks and counts the elements in one pass, then settles the checks that need the whole array.
// Returns the end of the array, or nullptr both when the elements were not read and when the walk
// stopped or the text is malformed, so nullptr alone does not mean failure.
template <class Out>
const char* Walker::arrayChecks(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  const size_t k = s.itemsIsList ? s.itemsList.size() : 0;
  // An empty list of items takes additionalItems out of play.
  const bool walksElements = s.itemsIsList ? k > 0 : s.items != nullptr;
  const bool noAdditional = k > 0 && s.additionalItems.kind == compiler::Additional::Kind::kFalse;
  if (!walksElements && !s.minItems && !s.maxItems && !s.uniqueItems && s.contains == nullptr) {
    addScore(out, 1);
    return nullptr;
  }

  ItemKeys* keys = nullptr;
  if (s.uniqueItems) {
    // Nested arrays take one slot each, in stack order. The unique_ptr keeps an outer array's keys
    // in place when an inner array's push_back moves the vector.
    if (itemKeysInUse_ == itemKeys_.size()) itemKeys_.push_back(std::make_unique<ItemKeys>());
    keys = itemKeys_[itemKeysInUse_++].get();
    keys->clear();
  }
  struct Release {
    size_t& inUse;
    ItemKeys* keys;
    ~Release() {
      // The keys go now: in a nest of arrays, those of every level would
      // otherwise be held at once.
      if (keys != nullptr) {
        keys->clear();
        --inUse;
      }
    }
  } release{itemKeysInUse_, keys};

  // A large array with one schema for all elements: its second half goes to
  // the helper walker while this one reads the first.
  uint64_t splitAt = SIZE_MAX;
  // SIZE_MAX stands for no split. An array under uniqueItems is not split: its elements all go
  // through the one set of keys held here.
  if constexpr (kIsFull<Out>) {
    if (!s.itemsIsList && s.items != nullptr && keys == nullptr && marks_ != nullptr) {
      splitAt = splitItems(*s.items, v, p, out);
    }
  }
  // An early return before the split point still has to join the helper's half, whose findings are
  // then dropped. The reference lets the destructor see that the loop has already joined.
  struct JoinOnExit {
    Walker& walker;
    uint64_t& splitAt;
    ~JoinOnExit() {
      if (splitAt != SIZE_MAX) {
        Full ignored;
        uint64_t count;
        const char* end;
        walker.joinItems(ignored, nullptr, count, end);
      }
    }
  } joinOnExit{*this, splitAt};

  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  const char* joinedEnd = nullptr;
  while (elements.next()) {
    const char* e = elements.value();
    // Cleared before joining, so that the exit guard does not join a second time. When the join
    // succeeds, `n` becomes the count for the whole array, as the limits below need; otherwise
    // this walker reads the remaining elements itself.
    if (n == splitAt) {
      splitAt = SIZE_MAX;
      if constexpr (kIsFull<Out>) {
        uint64_t count;
        if (joinItems(out, e, count, joinedEnd)) {
          n = count;
          break;
        }
      }
      joinedEnd = nullptr;
      if (stop_) return nullptr;
    }
    // With two schemas in the list, elements 0 and 1 take those and element 2 onwards takes the
    // additionalItems schema. Without a schema the element is still stepped over, counted and
    // added to the keys.
    const SchemaNode* node = nullptr;
    if (!s.itemsIsList) {
      node = s.items;
    } else if (n < k) {
      node = s.itemsList[n];
    } else if (k > 0 && s.additionalItems.kind == compiler::Additional::Kind::kSchema) {
      node = s.additionalItems.node;
    }
    const char* end = nullptr;
    if (node != nullptr) {
      FieldPath element(p, n);
      end = visitChild(*node, e, element, out);
      if (stopped(out)) return nullptr;
    }
    if (end == nullptr && (end = endOf(e)) == nullptr) return nullptr;
    if (keys != nullptr && !keys->add(text_, e, end)) {
      malformed();
      return nullptr;
    }
    elements.finishValue(end);
    advanceTo(end);
    ++n;
  }
  const char* end = joinedEnd;
  // The cursor's loop ends on malformed text as well as at the closing bracket, so ok() is asked
  // before its end is used. After a join the cursor has not reached the end.
  if (end == nullptr) {
    if (!elements.ok()) {
      malformed();
      return nullptr;
    }
    end = elements.end();
  }
  rememberEnd(v, end);

  // One entry stands for all surplus elements: two schemas and five elements give 2 < 5 and a
  // single record.
  if (noAdditional && k < n) {
    record(out, report::Kind::kArrayNoAdditionalItems, p, v);
    if (stopped(out)) return nullptr;
  }
  if (s.minItems && n < *s.minItems) {
    record(out, report::Kind::kArrayMinItems, p, v,
           [&](report::Details& d) { d.add("min", asDetail(*s.minItems)); });
  }
  if (s.maxItems && n > *s.maxItems) {
    record(out, report::Kind::kArrayMaxItems, p, v,
           [&](report::Details& d) { d.add("max", asDetail(*s.maxItems)); });
  }
  if (stopped(out)) return nullptr;
  if (keys != nullptr) {
    bool stop = false;
    // The callback cannot end the search, so once the walk has stopped the flag turns the
    // remaining calls into no-ops.
    keys->findRepeats([&](uint64_t i, uint64_t j) {
      if (stop) return;
      record(out, report::Kind::kUnique, p, v, [&](report::Details& d) {
        d.add("type", std::string_view("array"));
        d.add("i", asDetail(i));
        d.add("j", asDetail(j));
      });
      stop = stopped(out);
    });
    if (stop) return nullptr;
  }
  if (s.contains != nullptr) {
    containsCheck(s, v, p, out);
    if (stopped(out)) return nullptr;
  }
  addScore(out, 1);
  return end;
}

// Stops at the first element that passes; when none does (an empty array
// included), records the entry and merges the best failing element.
template <class Out>
void Walker::containsCheck(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  if constexpr (!kIsProbe<Out>) {
    if (direct_) return containsDirect(s, v, p, out);
  }
  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  while (elements.next()) {
    const char* e = elements.value();
    FieldPath element(p, n);
    // A probe is enough while an element may still pass; the entries of failing ones are wanted
    // only if all fail.
    Probe sub;
    const char* end = visitChild(*s.contains, e, element, sub);
    if (stop_ || !sub.failed) return;
    if (end == nullptr && (end = endOf(e)) == nullptr) return;
    elements.finishValue(end);
    ++n;
  }
  if (!elements.ok()) return malformed();
  if constexpr (std::is_same_v<Out, Probe>) {
    out.failed = true;
  } else {
    record(out, report::Kind::kContains, p, v);
    DirectScope direct(direct_);
    // Elements are found again by stepping through the array; the winner's
    // start is noted while tallying, so the full walk goes straight to it.
    const char* winner = nullptr;
    uint64_t winnerIndex = 0;
    const char* cursorValue = nullptr;
    document::ElementCursor again(text_, v);
    // Tallying steps `again` forward, so `i` must run from 0 without gaps. Only the full walk of
    // the winner among several elements skips the cursor; with one element, the full walk is the
    // cursor's first step.
    auto each = [&](size_t i, auto& sub) {
      using Sub = std::remove_reference_t<decltype(sub)>;
      if constexpr (std::is_same_v<Sub, Full> && std::is_same_v<Out, Full>) {
        if (n > 1) {
          FieldPath element(p, winnerIndex);
          visitChild(*s.contains, winner, element, sub);
          return;
        }
      }
      if (!again.next()) return malformed();
      cursorValue = again.value();
      FieldPath element(p, uint64_t{i});
      const char* end = visitChild(*s.contains, cursorValue, element, sub);
      if (end == nullptr) end = endOf(cursorValue);
      again.finishValue(end);
    };
    if constexpr (std::is_same_v<Out, Full>) {
      // Tally every element, noting where the best one starts.
      if (n > 1) {
        int64_t bestScore = 0;
        for (uint64_t i = 0; i < n; ++i) {
          Tally sub;
          each(i, sub);
          if (stop_) return;
          // The strict comparison keeps the first among equals: scores 2, 5, 5 choose index 1. The
          // test for 0 lets the first element win whatever its score.
          if (i == 0 || sub.score > bestScore) {
            bestScore = sub.score;
            winner = cursorValue;
            winnerIndex = i;
          }
        }
        Full best = sublist(out);
        each(winnerIndex, best);
        merge(out, best);
      } else {
        Full best = sublist(out);
        if (n == 1) each(0, best);
        merge(out, best);
      }
    } else {
      // Tallies call `each` in index order, once per element, as the cursor requires.
      mergeBestFailing(n, each, out);
    }
  }
}

// contains without probes (see directChoice): tallies of the elements up
// to the first that passes; when none does, the entry and the entries of the
// best failing element.
template <class Out>
void Walker::containsDirect(const SchemaNode& s, const char* v, const FieldPath& p, Out& out) {
  document::ElementCursor elements(text_, v);
  uint64_t n = 0;
  const char* winner = nullptr;
  uint64_t winnerIndex = 0;
  Tally best;
  while (elements.next()) {
    const char* e = elements.value();
    FieldPath element(p, n);
    Tally sub;
    const char* end = visitChild(*s.contains, e, element, sub);
    // A tally without entries means that the element passed, which settles contains.
    if (stop_ || sub.count == 0) return;
    if (n == 0 || sub.score > best.score) {
      best = sub;
      winner = e;
      winnerIndex = n;
    }
    if (end == nullptr && (end = endOf(e)) == nullptr) return;
    elements.finishValue(end);
    ++n;
  }
  if (!elements.ok()) return malformed();
  record(out, report::Kind::kContains, p, v);
  // An empty array has no winner, so its entry stands without any from an element.
  if (stop_ || winner == nullptr) return;
  if constexpr (kIsTally<Out>) {
    merge(out, best);
  } else {
    FieldPath element(p, winnerIndex);
    Full entries = sublist(out);
    visitChild(*s.contains, winner, element, entries);
    merge(out, entries);
  }
}

#define VMFV_BY_KIND_INSTANTIATE(Out)                                                          \
  template void Walker::numberChecks<Out>(const SchemaNode&, std::string_view, const char*,    \
                                          const FieldPath&, Out&);                             \
  template void Walker::stringChecks<Out>(const SchemaNode&, std::string_view, const char*,    \
                                          const FieldPath&, Out&);                             \
  template const char* Walker::arrayChecks<Out>(const SchemaNode&, const char*,                \
                                                const FieldPath&, Out&);
// The template bodies are visible only here, so each result type that other files use needs its
// line.
VMFV_BY_KIND_INSTANTIATE(Probe)
VMFV_BY_KIND_INSTANTIATE(Tally)
VMFV_BY_KIND_INSTANTIATE(Full)
#undef VMFV_BY_KIND_INSTANTIATE

}  // namespace vmfv::validator::internal
