// The validator: compiles the schema from its source, loads the document from
// its source, validates the document and keeps everything the report needs.
//
//   auto http = sources::makeCurlHttpClient();
//   std::unique_ptr<Validation> v = validate(schemaSource, documentSource, localFileSystem(), *http);
//   out << report::formatReport(v->outcome());
#pragma once

#include <cstddef>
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

// The most violations one validation records. A schema can make one value
// fail along exponentially many paths (alternatives that refer to the same
// definition twice, level after level); past this many the walk stops, so
// that time and memory stay bounded, and the report says that the listing
// is incomplete. No real feed comes near it.
inline constexpr size_t kMaxViolations = 1000000;
// The most bytes the listed violations may take in the report. Each line
// repeats the path of its field and its values, which in a hostile feed or
// schema can be megabytes (a long member name, a deep path, a huge enum),
// so a ceiling on the count alone does not bound memory.
inline constexpr size_t kMaxReportBytes = size_t{256} << 20;

// Where the walk stops recording; the violation that would pass either
// ceiling stops it. At least one violation is always recorded.
struct Ceilings {
  size_t violations = kMaxViolations;
  size_t reportBytes = kMaxReportBytes;
};

// Compile the schema (failure: its text), then load the document (failure:
// its text), then validate from the root up to the ceilings. Never throws;
// deep schemas and documents do not exhaust the stack.
std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http, Ceilings ceilings = {});

}  // namespace vmfv::validator
