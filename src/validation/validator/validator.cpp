#include "validation/validator/validator.h"

#include <list>
#include <string>
#include <utility>

#include "support/platform/large_stack.h"
#include "syntax/scanner.h"
#include "validation/compiler/compile.h"
#include "validation/document/text_reader.h"
#include "validation/formats/format_check.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator {
namespace {

class Outcome final : public Validation {
 public:
  const report::Outcome& outcome() const override { return outcome_; }
  void fail(std::string text) {
    outcome_ = report::Outcome{};
    outcome_.failed = true;
    outcome_.failure = std::move(text);
  }
  // The texts the violations view; the outcome is declared last and goes first.
  std::list<std::string> kept_;
  report::Outcome outcome_;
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
  auto validation = std::make_unique<Outcome>();
  walk(schema, document, ceilings, *validation);
  if (!validation->outcome_.failed) {
    // Asked only by the report styles that show where a keyword stands.
    validation->outcome_.locateNodes = [&schema](std::span<const report::SchemaNodeId> nodes) {
      return schema.nodeLocations(nodes, report::kLongestText);
    };
  }
  return validation;
}

}  // namespace vmfv::validator
