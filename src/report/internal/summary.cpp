#include "report/internal/summary.h"

#include <algorithm>
#include <optional>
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

std::vector<Group> groupErrors(const std::vector<ResultError>& errors) {
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> byKey;
  for (size_t i = 0; i < errors.size(); ++i) {
    const PathSegments segments = errors[i].pathSegments();
    auto [it, added] = byKey.try_emplace(groupKey(errors[i].kind, segments), groups.size());
    if (added) groups.push_back(Group{fieldPattern(segments), errors[i].kind, 0, i});
    ++groups[it->second].count;
  }
  // Groups were made in the order of their first members, which a stable
  // sort keeps among equal counts.
  std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.count > b.count; });
  return groups;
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
    if (total > maxBytes && i > 0) return i;
  }
  return errors.size();
}

std::string summaryText(const ValidationResult& result, std::span<const TextPosition> positions,
                        const std::vector<Group>& groups) {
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
    appendCount(out, errors.size(), "error", "errors");
    out.append(" in ");
  }
  appendCount(out, groups.size(), "group", "groups");
  out.push_back('\n');
  return out;
}

}  // namespace vmfv::report::internal
