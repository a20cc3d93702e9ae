// The validator as it was before documents were read where they lie: the
// whole document decoded into a tree, then walked. Kept beside the tests as
// the reference that the walk over the text is compared against; it is not
// part of the tool.
//
//   std::string expected = oracle::report(schemaSource, documentSource, fs, http);
#pragma once

#include <string>
#include <string_view>

#include "support/file_system.h"
#include "validation/sources/http_client.h"

namespace vmfv::oracle {

// The whole report (failure line, valid line, or count and numbered list)
// that the tree walker gives for the document against the schema.
std::string report(std::string_view schemaSource, std::string_view documentSource,
                   const FileSystem& fs, sources::HttpClient& http);

}  // namespace vmfv::oracle
