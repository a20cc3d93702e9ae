#include "validation/validator/validator.h"

#include <utility>

#include "support/platform/large_stack.h"
#include "validation/compiler/compile.h"
#include "validation/formats/format_check.h"
#include "validation/json/value.h"
#include "validation/sources/loader.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator {
namespace {

// The walk recurses once per schema node and per document level, and both
// may be 10000 deep; the stack is only reserved, not touched, up front.
constexpr size_t kStackBytes = size_t{512} << 20;

class ValidationImpl final : public Validation {
 public:
  const report::Outcome& outcome() const override { return outcome_; }

  void fail(std::string text) {
    outcome_ = report::Outcome{};
    outcome_.failed = true;
    outcome_.failure = std::move(text);
  }

  // The result's details view texts in the schema and the document, so both
  // are kept here; the outcome is declared last and goes first.
  std::unique_ptr<compiler::CompiledSchema> schema_;
  std::unique_ptr<json::Document> document_;
  report::Outcome outcome_;
};

struct Job {
  std::string_view schemaSource;
  std::string_view documentSource;
  const FileSystem& fs;
  sources::HttpClient& http;
  Ceilings ceilings;
  ValidationImpl& validation;
};

void runJob(Job& job) {
  ValidationImpl& v = job.validation;
  sources::SourceLoader loader(job.fs, job.http);

  Result<std::unique_ptr<compiler::CompiledSchema>> schema =
      compiler::compileSchema(job.schemaSource, loader);
  if (!schema.ok()) return v.fail(schema.message());
  v.schema_ = std::move(schema.value());

  // Loaded only once the schema compiled: a faulty schema leaves the
  // document unread.
  Result<std::unique_ptr<json::Document>> document = loader.load(job.documentSource);
  if (!document.ok()) return v.fail(document.message());
  v.document_ = std::move(document.value());

  internal::Walker walker(job.ceilings.violations, job.ceilings.reportBytes);
  v.outcome_.result = walker.validateRoot(v.schema_->root(), v.document_->root());
  if (walker.aborted()) v.fail(walker.failure());
}

}  // namespace

std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http, Ceilings ceilings) {
  formats::initFormats();
  auto validation = std::make_unique<ValidationImpl>();
  Job job{schemaSource, documentSource, fs, http, ceilings, *validation};

  // Without a thread of our own (address space exhausted), the work still
  // runs, on the caller's stack.
  if (!platform::runWithLargeStack(kStackBytes, [&job] { runJob(job); })) runJob(job);
  return validation;
}

}  // namespace vmfv::validator
