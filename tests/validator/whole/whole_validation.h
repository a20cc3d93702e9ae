// The whole validation from a schema's and a document's sources, as the tool
// runs it (compile the schema, map the document, walk it), for tests that
// hold their files in a file system of their own.
//
//   ValidateOptions options;
//   auto v = validate("file:///mem/schema.json", "file:///mem/document.json", fs, http, options);
//   v->outcome();   // a failure text (the schema's, the document's read or
//                   // grammar fault) or the walk's result
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "support/bytes.h"
#include "support/file_system.h"
#include "syntax/element_marks.h"
#include "validation/sources/http_client.h"
#include "validation/validator/validator.h"

namespace vmfv::validator::testing {

struct ValidateOptions {
  Ceilings ceilings;
  // The document's text passed the syntax check as the file with this stamp
  // held it: when the file still has it, its grammar is not read again.
  std::optional<FileStamp> checkedDocument;
  // Where the elements of the checked document's large arrays begin.
  const syntax::ElementMarks* marks = nullptr;
};

// The document source must be a file URL. The returned validation owns the
// schema and the document's bytes.
std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http,
                                     const ValidateOptions& options = {});

}  // namespace vmfv::validator::testing
