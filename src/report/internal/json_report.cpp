/*
 * Builds the json report by appending to one string, with commas and line breaks placed by hand. A
 * failed run gets the feed and its failure; a validated run gets its verdict, violations and
 * groups. For the latter, locateNodes resolves the schema nodes in one call, and keywordLocation
 * then reads that map for each violation. Positions run parallel to the errors and groups refer to
 * errors by index, so all must come from the same result.
 */
#include "report/internal/json_report.h"

#include "report/internal/json_text.h"

namespace vmfv::report::internal {
namespace {

// Starts with a comma, so the object must already hold a member. An unknown place is written as
// nulls, which keeps both keys present either way.
void appendPosition(std::string& out, const TextPosition& at) {
  if (at.known()) {
    out.append(", \"line\": ").append(std::to_string(at.line));
    out.append(", \"column\": ").append(std::to_string(at.column));
  } else {
    out.append(", \"line\": null, \"column\": null");
  }
}

void appendFailure(std::string& out, const RunFailure& failure) {
  out.append("{\"stage\": ");
  appendJsonString(out, stageName(failure.stage));
  out.append(", \"message\": ");
  appendJsonString(out, failure.message);
  if (!failure.document.empty()) {
    out.append(", \"document\": ");
    appendJsonString(out, failure.document);
  }
  appendPosition(out, failure.position);
  out.push_back('}');
}

// Leaves the top-level object open after a comma: the caller must add a member and the closing
// brace.
void appendFeed(std::string& out, std::string_view feed) {
  out.append("{\n  \"feed\": ");
  appendJsonString(out, feed);
  out.append(",\n");
}

}  // namespace

NodeLocations locateNodes(const SchemaNodeLocator& locate, const std::vector<ResultError>& errors) {
  NodeLocations locations;
  if (!locate) return locations;
  std::vector<SchemaNodeId> nodes;
  for (const ResultError& error : errors) {
    // try_emplace succeeds only on a node's first appearance, so errors from nodes A, A and B ask
    // for A and B once each. The empty string it stores means "not known" until an answer replaces
    // it.
    if (error.schemaNode != kNoSchemaNode && locations.try_emplace(error.schemaNode).second) {
      nodes.push_back(error.schemaNode);
    }
  }
  if (nodes.empty()) return locations;
  std::vector<std::string> found = locate(nodes);
  // Answers are matched to nodes by position; if fewer come back, the remaining nodes keep their
  // empty string.
  for (size_t i = 0; i < nodes.size() && i < found.size(); ++i) locations[nodes[i]] = std::move(found[i]);
  return locations;
}

std::string keywordLocation(const NodeLocations& locations, const ResultError& error) {
  auto it = locations.find(error.schemaNode);
  if (it == locations.end() || it->second.empty()) return {};
  // The keyword here would be "false", which is no member of the schema, so appending it would
  // point at nothing.
  if (error.kind == Kind::kFalse) return it->second;
  std::string location = it->second;
  location.push_back('/');
  location.append(kindKeyword(error.kind));
  return location;
}

std::string jsonFailureReport(std::string_view feed, const RunFailure& failure) {
  std::string out;
  appendFeed(out, feed);
  out.append("  \"failure\": ");
  appendFailure(out, failure);
  out.append("\n}\n");
  return out;
}

std::string jsonResultReport(std::string_view feed, const ValidationResult& result,
                             std::span<const TextPosition> positions, const std::vector<Group>& groups,
                             const NodeLocations& locations, const RunFailure* copyFailure) {
  const std::vector<ResultError>& errors = result.errors();
  std::string out;
  appendFeed(out, feed);
  if (copyFailure != nullptr) {
    out.append("  \"copyFailure\": ");
    appendFailure(out, *copyFailure);
    out.append(",\n");
  }
  // Validity depends on the errors alone: a failed copy leaves it true when there are none.
  out.append("  \"valid\": ").append(errors.empty() ? "true" : "false").append(",\n");
  out.append("  \"count\": ").append(std::to_string(errors.size())).append(",\n");
  out.append("  \"stopped\": ").append(result.stoppedAt().has_value() ? "true" : "false").append(",\n");

  out.append("  \"violations\": [");
  for (size_t i = 0; i < errors.size(); ++i) {
    const ResultError& error = errors[i];
    // The separating comma comes before each later entry, so the last one has none after it; an
    // empty list closes as [] on the same line.
    out.append(i == 0 ? "\n    {\"field\": " : ",\n    {\"field\": ");
    appendJsonString(out, error.field);
    out.append(", \"pointer\": ");
    appendJsonString(out, jsonPointer(error.pathSegments()));
    appendPosition(out, positions[i]);
    if (positions[i].known() && error.offset >= 0) {
      out.append(", \"offset\": ").append(std::to_string(error.offset));
    } else {
      out.append(", \"offset\": null");
    }
    out.append(", \"kind\": ");
    appendJsonString(out, kindKey(error.kind));
    out.append(", \"keyword\": ");
    appendJsonString(out, kindKeyword(error.kind));
    out.append(", \"schemaLocation\": ");
    if (const std::string location = keywordLocation(locations, error); !location.empty()) {
      appendJsonString(out, location);
    } else {
      out.append("null");
    }
    out.append(", \"message\": ");
    appendJsonString(out, error.description());
    out.push_back('}');
  }
  out.append(errors.empty() ? "],\n" : "\n  ],\n");

  out.append("  \"groups\": [");
  for (size_t i = 0; i < groups.size(); ++i) {
    const Group& group = groups[i];
    // The same index picks the error and its position, so example, field and place describe one
    // violation.
    const ResultError& first = errors[group.first];
    out.append(i == 0 ? "\n    {\"pattern\": " : ",\n    {\"pattern\": ");
    appendJsonString(out, group.pattern);
    out.append(", \"kind\": ");
    appendJsonString(out, kindKey(group.kind));
    out.append(", \"count\": ").append(std::to_string(group.count));
    out.append(", \"example\": ");
    appendJsonString(out, first.description());
    out.append(", \"field\": ");
    appendJsonString(out, first.field);
    appendPosition(out, positions[group.first]);
    out.push_back('}');
  }
  out.append(groups.empty() ? "]\n}\n" : "\n  ]\n}\n");
  return out;
}

}  // namespace vmfv::report::internal
