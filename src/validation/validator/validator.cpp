#include "validation/validator/validator.h"

#include <list>
#include <string>
#include <utility>

#include "support/platform/large_stack.h"
#include "syntax/scanner.h"
#include "validation/compiler/compile.h"
#include "validation/document/text_reader.h"
#include "validation/formats/format_check.h"
#include "report/catalogue.h"
#include "validation/sources/loader.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator {
namespace {

class Outcome final : public Validation {
 public:
  explicit Outcome(const Bytes* document = nullptr) : document_(document) {}
  const report::Outcome& outcome() const override { return outcome_; }
  const Bytes* documentText() const override { return outcome_.failed ? nullptr : document_; }
  const Bytes* document_;
  void fail(std::string text, const FailurePlace* place = nullptr) {
    outcome_ = report::Outcome{};
    outcome_.failed = true;
    outcome_.failure = std::move(text);
    if (place != nullptr) outcome_.failurePlace = *place;
  }
  // The texts the violations view; the outcome is declared last and goes first.
  std::list<std::string> kept_;
  report::Outcome outcome_;
};

// A validation from the sources: it owns the schema and the document.
class WholeValidation final : public Validation {
 public:
  const report::Outcome& outcome() const override { return walk_ ? walk_->outcome() : failure_.outcome(); }
  const Bytes* documentText() const override { return walk_ ? walk_->documentText() : nullptr; }
  std::unique_ptr<compiler::CompiledSchema> schema_;
  sources::SourceLoader::Text document_;
  std::unique_ptr<Validation> walk_;
  Outcome failure_;
};

std::string changedText(std::string_view path) {
  return "read " + std::string(path) + ": the file changed while it was being read";
}

void walk(const compiler::CompiledSchema& schema, const DocumentText& document, const Ceilings& ceilings,
          Outcome& v) {
  const Bytes& bytes = document.bytes;
  if (!document.checked) {
    syntax::IgnoreTokens grammar;
    syntax::ScanOutcome scanned = syntax::scan(bytes.view(), grammar, syntax::Mode::kFirstValue);
    if (!scanned.fault.ok()) {
      if (bytes.damaged()) return v.fail(changedText(document.path));
      return v.fail(scanned.fault.message());
    }
  }
  document::TextReader text(bytes.view());
  const internal::WalkLimits limits{ceilings.violations, ceilings.reportBytes};
  const std::vector<internal::NodePlan> plans = internal::buildPlans(schema.root(), schema.nodeCount());
  // Marks of large arrays hold for the text that was checked.
  const internal::WalkContext context{text, plans.data(), limits, &bytes, document.checked ? document.marks : nullptr};
  internal::Walker walker(context);
  // The walk recurses once per level of the schema and of the document.
  // Without a thread of our own (address space exhausted), it still runs,
  // on the caller's stack, within a room that any thread's stack has.
  constexpr size_t kCallersRoom = size_t{256} << 10;
  auto run = [&](size_t room) { v.outcome_.result = walker.validateRoot(schema.root(), room); };
  if (!platform::runWithLargeStack(internal::kWalkStackBytes, [&] { run(internal::kWalkStackBytes); })) {
    run(kCallersRoom);
  }
  v.kept_ = walker.takeKeptTexts();
  if (walker.changedText() || bytes.damaged()) return v.fail(changedText(document.path));
  if (walker.failed()) return v.fail(walker.failure());
}

}  // namespace

std::unique_ptr<Validation> validateDocument(const compiler::CompiledSchema& schema, const DocumentText& document,
                                             const Ceilings& ceilings) {
  formats::initFormats();
  auto validation = std::make_unique<Outcome>(&document.bytes);
  walk(schema, document, ceilings, *validation);
  if (!validation->outcome_.failed) {
    // Asked only by the report styles that show where a keyword stands.
    validation->outcome_.locateNodes = [&schema](std::span<const report::SchemaNodeId> nodes) {
      return schema.nodeLocations(nodes, report::kLongestText);
    };
  }
  return validation;
}

std::unique_ptr<Validation> validate(std::string_view schemaSource, std::string_view documentSource,
                                     const FileSystem& fs, sources::HttpClient& http,
                                     const ValidateOptions& options) {
  formats::initFormats();
  auto v = std::make_unique<WholeValidation>();
  sources::SourceLoader loader(fs, http, report::httpBadStatusText);
  Result<std::unique_ptr<compiler::CompiledSchema>> schema = compiler::compileSchema(schemaSource, loader);
  if (!schema.ok()) {
    v->failure_.fail(schema.message(), schema.place());
    return v;
  }
  v->schema_ = std::move(schema.value());
  // Loaded only once the schema compiled: a faulty schema leaves the
  // document unread.
  Result<sources::SourceLoader::Text> document = loader.loadText(documentSource);
  if (!document.ok()) {
    v->failure_.fail(document.message());
    return v;
  }
  v->document_ = std::move(document.value());
  const Bytes& bytes = v->document_.bytes;
  // A document that the run has already checked, unchanged since, is not
  // read twice for its grammar.
  const bool checked = options.checkedDocument.has_value() && bytes.stamp().has_value() &&
                       *bytes.stamp() == *options.checkedDocument;
  const DocumentText text{bytes, v->document_.path, checked, options.marks};
  v->walk_ = validateDocument(*v->schema_, text, options.ceilings);
  return v;
}

}  // namespace vmfv::validator
