/*
 * Runs a validation from start to end: compile the schema, turn the document's URL into a path,
 * map the file and walk it. The first stage that fails stores its text in the returned object and
 * ends the run, so callers read failures and results alike through outcome().
 */
#include "validator/whole/whole_validation.h"

#include <string>
#include <utility>

#include "report/catalogue.h"
#include "uri/file_url.h"
#include "validation/compiler/compile.h"
#include "validation/sources/loader.h"

namespace vmfv::validator::testing {
namespace {

class WholeValidation final : public Validation {
 public:
  // Until a walk exists the stored failure is the outcome; afterwards the walk's own outcome
  // counts, its failures included.
  const report::Outcome& outcome() const override { return walk_ ? walk_->outcome() : failure_; }
  void fail(std::string text, const FailurePlace* place = nullptr) {
    failure_.failed = true;
    failure_.failure = std::move(text);
    if (place != nullptr) failure_.failurePlace = *place;
  }
  // Declared before walk_ because members are destroyed in reverse order: the walk goes first,
  // while the schema, bytes and path it was given still exist.
  std::unique_ptr<compiler::CompiledSchema> schema_;
  Bytes document_;
  std::string path_;
  std::unique_ptr<Validation> walk_;
  report::Outcome failure_;
};

}  // namespace

std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http,
                                     const ValidateOptions& options) {
  auto v = std::make_unique<WholeValidation>();
  const sources::SourceLoader loader(fs, http, report::httpBadStatusText);
  Result<std::unique_ptr<compiler::CompiledSchema>> schema = compiler::compileSchema(schemaSource, loader);
  if (!schema.ok()) {
    v->fail(schema.message(), schema.place());
    return v;
  }
  v->schema_ = std::move(schema.value());
  Result<std::string> path = uri::pathFromFileUrl(documentSource, fs.pathStyle());
  if (!path.ok()) {
    v->fail(path.message());
    return v;
  }
  v->path_ = std::move(path.value());
  Result<Bytes> bytes = fs.mapFile(v->path_);
  if (!bytes.ok()) {
    v->fail(bytes.message());
    return v;
  }
  v->document_ = std::move(bytes.value());
  const bool checked = options.checkedDocument.has_value() && v->document_.stamp() == options.checkedDocument;
  // Built from the members of v, not from locals, so the bytes and the path live as long as the
  // walk.
  const DocumentText text{v->document_, v->path_, checked, options.marks};
  v->walk_ = validateDocument(*v->schema_, text, options.ceilings);
  return v;
}

}  // namespace vmfv::validator::testing
