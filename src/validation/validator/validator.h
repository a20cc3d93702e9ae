// The validator: compiles the schema from its source, loads the document from
// its source, validates the document and keeps everything the report needs.
//
//   auto http = sources::makeCurlHttpClient();
//   std::unique_ptr<Validation> v = validate(schemaSource, documentSource, localFileSystem(), *http);
//   out << report::formatReport(v->outcome());
#pragma once

#include <memory>
#include <string_view>

#include "support/file_system.h"
#include "validation/report/report.h"
#include "validation/sources/http_client.h"

namespace vmfv::validator {

// Owns the schema store, the compiled nodes and the document, which the
// details of the result's errors point into; destroy it after printing.
class Validation {
 public:
  virtual ~Validation() = default;
  virtual const report::Outcome& outcome() const = 0;
};

// Compile the schema (failure: its text), then load the document (failure:
// its text), then validate from the root. Never throws; deep schemas and
// documents do not exhaust the stack.
std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http);

}  // namespace vmfv::validator
