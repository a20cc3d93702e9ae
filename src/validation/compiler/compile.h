// Schema compilation: the schema source in, the root schema node out, with
// every "$ref" resolved (within the schema, into other files, or over HTTP)
// and every keyword checked.
//
//   Result<std::unique_ptr<CompiledSchema>> s = compileSchema(schemaSource, loader);
//   if (!s.ok()) print("Schema validation error: " + s.message());
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/status.h"
#include "validation/compiler/schema_node.h"
#include "validation/sources/loader.h"

namespace vmfv::compiler {

// Owns the schema store (loaded documents), the reference table and every
// node; the nodes and the texts they view live as long as this object.
class CompiledSchema {
 public:
  virtual ~CompiledSchema() = default;
  virtual const SchemaNode& root() const = 0;
  // How many nodes there are; their ids run from 0 to nodeCount() - 1.
  virtual size_t nodeCount() const = 0;
  // Where each node's schema stands, for reports: its document's address,
  // '#' and the JSON pointer of the node's value in that document, as a URI
  // fragment ("file:///srv/feed.schema.json#/definitions/title"); "" for
  // an id out of range or a location longer than `longest` bytes. Nothing
  // of this is kept while compiling but the value each node comes from.
  virtual std::vector<std::string> nodeLocations(std::span<const uint32_t> ids, size_t longest) const = 0;
};

// The first fault anywhere ends compilation; its one-line text is the failure:
// a keyword's fault, the draft of the root document ("schema is invalid",
// "$schema must be of type string"), a pointer, canonical-reference or load
// failure of a "$ref". Two limits keep hostile schemas from exhausting the
// stack or the memory: more than 50000 schemas inside one another (through
// "$ref" chains) fails with "schema nested too deeply: ...", and reference
// structures that would compile far more nodes than the documents hold fail
// with "schema too complex: ...". Compilation runs on a thread of its own
// with a stack large enough for those limits, and the caller waits for it.
Result<std::unique_ptr<CompiledSchema>> compileSchema(std::string_view schemaSource,
                                                      const sources::SourceLoader& loader);

}  // namespace vmfv::compiler
