// The json style's one document; its shape is docs/report.schema.json.
//
//   {"feed": "feed.json", "valid": false, "count": 1, "stopped": false,
//    "violations": [{"field": "titles.0.id", "pointer": "/titles/0/id", "line": 3,
//                    "column": 13, "offset": 40, "kind": "invalid_type", "keyword": "type",
//                    "schemaLocation": "file:///s.json#/properties/titles/items/properties/id/type",
//                    "message": "..."}],
//    "groups": [{"pattern": "titles.*.id", "kind": "invalid_type", "count": 1,
//                "example": "...", "field": "titles.0.id", "line": 3, "column": 13}]}
//   {"feed": "feed.json", "failure": {"stage": "syntax", "message": "...", "line": 1, "column": 6}}
//
// Top-level members on lines of their own, one line per violation and per
// group, so that the document also reads well and diffs by line.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/text_position.h"
#include "report/internal/summary.h"
#include "report/result.h"
#include "report/run_report.h"

namespace vmfv::report::internal {

// Where the schema nodes that recorded the violations stand
// (SchemaNodeLocator); a node missing here, or with "", is not known.
using NodeLocations = std::unordered_map<SchemaNodeId, std::string>;

// The nodes of `errors` located through `locate` (which may be empty).
NodeLocations locateNodes(const SchemaNodeLocator& locate, const std::vector<ResultError>& errors);

// The location of the keyword that recorded `error`: its node's, then '/'
// and the keyword; for a schema that is false, the node's own. "" when
// the node's is not known.
std::string keywordLocation(const NodeLocations& locations, const ResultError& error);

// A run that ended in `failure`.
std::string jsonFailureReport(std::string_view feed, const RunFailure& failure);

// A validated run. `positions` holds one place per error (unknown ones are
// null, and so is the offset then); `copyFailure`, when given, is the
// formatted copy that could not be written.
std::string jsonResultReport(std::string_view feed, const ValidationResult& result,
                             std::span<const TextPosition> positions, const std::vector<Group>& groups,
                             const NodeLocations& locations, const RunFailure* copyFailure);

}  // namespace vmfv::report::internal
