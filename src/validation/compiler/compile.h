// Schema compilation: the schema source in, the root schema node out, with
// every "$ref" resolved (within the schema, into other files, or over HTTP)
// and every keyword checked.
//
//   Result<std::unique_ptr<CompiledSchema>> s = compileSchema(schemaSource, loader);
//   if (!s.ok()) print("Schema validation error: " + s.message());
#pragma once

#include <memory>
#include <string_view>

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
};

// The first fault anywhere ends compilation; its one-line text is the failure.
Result<std::unique_ptr<CompiledSchema>> compileSchema(std::string_view schemaSource,
                                                      const sources::SourceLoader& loader);

}  // namespace vmfv::compiler
