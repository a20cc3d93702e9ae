/*
 * Sorts violations into groups by path shape and kind and prints them as a plain text summary.
 * explainedErrors flags the violations whose causes are listed; the flags can serve as the skip
 * list of groupErrors, and summaryText counts the flagged errors in its last line. Groups refer to
 * errors by index, so errors, positions and flags used together must be parallel and belong to the
 * same result. fittingErrors uses the same group key to measure how much of a list fits a size.
 */
#include "report/internal/summary.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "report/internal/one_line.h"

namespace vmfv::report::internal {
namespace {

// A key that tells apart what the dotted pattern may not: a member named
// "*" from an array position, "a.b" from a member a with a member b.
std::string groupKey(Kind kind, const PathSegments& segments) {
  std::string key(1, static_cast<char>(kind));
  for (const PathSegment& segment : segments) {
    key.push_back('\0');
    if (segment.index) {
      key.push_back('i');
    } else {
      key.push_back('n');
      // The length keeps a name that itself contains '\0' from passing for two segments: member a
      // and an array position give "n1:a" and "i", one member named "a\0i" gives "n3:a\0i".
      key.append(std::to_string(segment.text.size())).push_back(':');
      key.append(segment.text);
    }
  }
  return key;
}

void appendCount(std::string& out, size_t n, std::string_view one, std::string_view many) {
  out.append(std::to_string(n)).push_back(' ');
  out.append(n == 1 ? one : many);
}

}  // namespace

std::vector<Group> groupErrors(const std::vector<ResultError>& errors, const std::vector<bool>* skip) {
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> byKey;
  for (size_t i = 0; i < errors.size(); ++i) {
    if (skip != nullptr && (*skip)[i]) continue;
    const PathSegments segments = errors[i].pathSegments();
    // groups.size() is the index a new group is about to get, and is stored only when the key is
    // new; the push must follow before anything else changes groups.
    auto [it, added] = byKey.try_emplace(groupKey(errors[i].kind, segments), groups.size());
    if (added) groups.push_back(Group{fieldPattern(segments), errors[i].kind, 0, i});
    ++groups[it->second].count;
  }
  // Groups were made in the order of their first members, which a stable
  // sort keeps among equal counts.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
  return groups;
}

std::vector<bool> explainedErrors(const std::vector<ResultError>& errors) {
  std::vector<bool> explained(errors.size(), false);
  for (size_t i = 0; i < errors.size(); ++i) {
    if (errors[i].causes == 0) continue;
    switch (errors[i].kind) {
      // An allOf's causes come before it, so they are in the list whenever it is. The causes of
      // the kinds below follow, so one that is the last error, as where a list was cut, stays
      // unexplained.
      case Kind::kAllOf: explained[i] = true; break;
      case Kind::kAnyOf:
      case Kind::kOneOf:
      case Kind::kThen:
      case Kind::kElse: explained[i] = i + 1 < errors.size(); break;
      default: break;
    }
  }
  return explained;
}

std::string explainedByKeyword(const std::vector<ResultError>& errors, const std::vector<bool>& explained) {
  std::vector<std::pair<size_t, Kind>> counts;
  for (const Violation& v : kViolations) counts.emplace_back(0, v.kind);
  for (size_t i = 0; i < errors.size(); ++i) {
    // counts is filled from kViolations but indexed by kind, which holds only while that table
    // lists the kinds in numeric order from 0. The counting has to end before the sort moves the
    // entries.
    if (explained[i]) ++counts[static_cast<size_t>(errors[i].kind)].first;
  }
  // The most frequent first; ties in the catalogue's order.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string out;
  for (size_t i = 0; i < counts.size() && counts[i].first != 0; ++i) {
    // Looks one entry ahead: with three keywords counted, the second gets ", " before it and the
    // third, with no further count above zero, gets " and ".
    if (i > 0) out.append(i + 1 < counts.size() && counts[i + 1].first != 0 ? ", " : " and ");
    out.append(kindKeyword(counts[i].second)).append(" (").append(std::to_string(counts[i].first)).push_back(')');
  }
  return out;
}

size_t fittingErrors(const std::vector<ResultError>& errors, size_t maxBytes,
                     const std::function<size_t(size_t)>& entryBytes,
                     const std::function<size_t(const std::string& pattern, size_t first)>& groupBytes) {
  std::unordered_set<std::string> seen;
  size_t total = 0;
  for (size_t i = 0; i < errors.size(); ++i) {
    total += entryBytes(i);
    const PathSegments segments = errors[i].pathSegments();
    if (seen.insert(groupKey(errors[i].kind, segments)).second) total += groupBytes(fieldPattern(segments), i);
    // Error i is already in the total, so returning i leaves it out: with maxBytes 100 and costs
    // of 60 and 50, the total is 110 at i = 1 and one error fits.
    if (total > maxBytes && i > 0) return i;
  }
  return errors.size();
}

std::string summaryText(const ValidationResult& result, std::span<const TextPosition> positions,
                        const std::vector<Group>& groups, const std::vector<bool>& explained) {
  const std::vector<ResultError>& errors = result.errors();
  std::string out;
  for (const Group& group : groups) {
    const ResultError& first = errors[group.first];
    out.append(std::to_string(group.count)).append(" x ");
    appendOnOneLine(out, group.pattern);
    out.append(" (").append(kindKey(group.kind)).append(")\n");
    const TextPosition& at = positions[group.first];
    if (at.known()) {
      out.append("    first at line ").append(std::to_string(at.line));
      out.append(", column ").append(std::to_string(at.column)).append(": ");
    } else {
      out.append("    first: ");
    }
    appendOnOneLine(out, first.field);
    out.append(": ");
    appendOnOneLine(out, first.description());
    out.push_back('\n');
  }
  out.append("Total: ");
  if (const std::optional<size_t> ceiling = result.stoppedAt()) {
    out.append("more than ").append(std::to_string(*ceiling)).append(" errors; only the first ");
    out.append(std::to_string(errors.size())).append(" are grouped, in ");
  } else {
    // errors.size() includes the explained errors, though no group holds them; the line that
    // begins "Of these" relies on that.
    appendCount(out, errors.size(), "error", "errors");
    out.append(" in ");
  }
  appendCount(out, groups.size(), "group", "groups");
  out.push_back('\n');
  const size_t explainedCount = static_cast<size_t>(std::count(explained.begin(), explained.end(), true));
  if (explainedCount != 0) {
    out.append("Of these, ").append(std::to_string(explainedCount)).append(explainedCount == 1 ? " is " : " are ");
    out.append(explainedByKeyword(result.errors(), explained));
    out.append(explainedCount == 1 ? " error" : " errors");
    out.append(" that the errors above explain\n");
  }
  return out;
}

}  // namespace vmfv::report::internal
