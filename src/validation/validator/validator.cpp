#include "validation/validator/validator.h"

#include <list>
#include <string>
#include <utility>

#include "support/platform/large_stack.h"
#include "syntax/scanner.h"
#include "validation/compiler/compile.h"
#include "validation/document/text_reader.h"
#include "validation/formats/format_check.h"
#include "validation/report/catalogue.h"
#include "validation/sources/loader.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator {
namespace {

class ValidationImpl final : public Validation {
 public:
  const report::Outcome& outcome() const override { return outcome_; }
  const Bytes* documentText() const override { return outcome_.failed ? nullptr : &document_.bytes; }

  void fail(std::string text) {
    outcome_ = report::Outcome{};
    outcome_.failed = true;
    outcome_.failure = std::move(text);
  }

  // The result's details view texts in the schema, the document and the
  // walk's unescaped names, so all are kept here; the outcome is declared
  // last and goes first.
  std::unique_ptr<compiler::CompiledSchema> schema_;
  sources::SourceLoader::Text document_;
  std::list<std::string> keptTexts_;
  report::Outcome outcome_;
};

struct Job {
  std::string_view schemaSource;
  std::string_view documentSource;
  const FileSystem& fs;
  sources::HttpClient& http;
  const ValidateOptions& options;
  ValidationImpl& validation;
};

std::string changedText(const std::string& path) {
  return "read " + path + ": the file changed while it was being read";
}

void runJob(Job& job) {
  ValidationImpl& v = job.validation;
  sources::SourceLoader loader(job.fs, job.http, report::httpBadStatusText);

  Result<std::unique_ptr<compiler::CompiledSchema>> schema =
      compiler::compileSchema(job.schemaSource, loader);
  if (!schema.ok()) return v.fail(schema.message());
  v.schema_ = std::move(schema.value());

  // Loaded only once the schema compiled: a faulty schema leaves the
  // document unread.
  Result<sources::SourceLoader::Text> document = loader.loadText(job.documentSource);
  if (!document.ok()) return v.fail(document.message());
  v.document_ = std::move(document.value());
  const Bytes& bytes = v.document_.bytes;

  // A document that the run has already checked, unchanged since, is not
  // read twice for its grammar; any other is read as one JSON value first,
  // with the messages of the decoder ("EOF", "unexpected EOF", "invalid
  // character ...").
  const bool checked = job.options.checkedDocument.has_value() && bytes.stamp().has_value() &&
                       *bytes.stamp() == *job.options.checkedDocument;
  if (!checked) {
    syntax::IgnoreTokens grammar;
    syntax::ScanOutcome scanned = syntax::scan(bytes.view(), grammar, syntax::Mode::kFirstValue);
    if (!scanned.fault.ok()) {
      if (bytes.damaged()) return v.fail(changedText(v.document_.path));
      return v.fail(scanned.fault.message());
    }
  }

  document::TextReader text(bytes.view());
  // Marks of large arrays hold for the text that was checked.
  const syntax::ElementMarks* marks = checked ? job.options.marks : nullptr;
  const internal::WalkLimits limits{job.options.ceilings.violations, job.options.ceilings.reportBytes};
  internal::Walker walker(text, v.schema_->nodeCount(), limits, &bytes, marks);
  // The walk recurses once per level of the schema and of the document.
  // Without a thread of our own (address space exhausted), it still runs,
  // on the caller's stack, within a room that any thread's stack has.
  constexpr size_t kCallersRoom = size_t{256} << 10;
  auto walk = [&](size_t room) { v.outcome_.result = walker.validateRoot(v.schema_->root(), room); };
  if (!platform::runWithLargeStack(internal::kWalkStackBytes, [&] { walk(internal::kWalkStackBytes); })) {
    walk(kCallersRoom);
  }
  v.keptTexts_ = walker.takeKeptTexts();
  if (walker.changedText() || bytes.damaged()) return v.fail(changedText(v.document_.path));
  if (walker.failed()) return v.fail(walker.failure());
}

}  // namespace

std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http,
                                     const ValidateOptions& options) {
  formats::initFormats();
  auto validation = std::make_unique<ValidationImpl>();
  Job job{schemaSource, documentSource, fs, http, options, *validation};
  runJob(job);
  return validation;
}

}  // namespace vmfv::validator
