// Fuzz target: the syntax check and the error location.
//
// Scans the input in both modes, runs the whole check and locates its fault.
// Beyond "no crash, no hang", it traps when the results contradict each other.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feedcheck/error_location.h"
#include "feedcheck/syntax_check.h"
#include "syntax/scanner.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmfv;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto length = static_cast<int64_t>(size);

  vmfv::syntax::IgnoreTokens quiet;
  const syntax::ScanOutcome whole = syntax::scan(text, quiet, syntax::Mode::kWholeText);
  const syntax::ScanOutcome first = syntax::scan(text, quiet, syntax::Mode::kFirstValue);
  require(whole.fault.offset >= 0 && whole.fault.offset <= length);
  require(first.fault.offset >= 0 && first.fault.offset <= length);
  require(!whole.fault.message().empty() || whole.fault.ok());
  if (whole.fault.ok()) {
    // A text that is one value is read the same way value by value.
    require(first.fault.ok() && first.valueEnd == whole.valueEnd);
  }
  if (first.fault.ok()) require(first.valueEnd <= size);

  const std::optional<feedcheck::FeedFault> fault = feedcheck::checkFeedSyntax(text);
  require(fault.has_value() || whole.fault.ok());
  if (fault) {
    require(fault->offset >= 0 && fault->offset <= length + 1);
    const feedcheck::ErrorLocation loc = feedcheck::findLineAndCharacter(text, fault->offset);
    require(loc.line >= 1 && loc.character >= 1 && loc.context.size() <= 100 + 2 + 50);
    const std::string report = feedcheck::describeFeedFault(*fault, text, "/feed.json");
    require(!report.empty() && report.back() == '\n');
    require(report.ends_with(feedcheck::faultExcerpt(*fault, text)));
    // The byte a fault is about lies before the text report's offset, or is
    // the end of the text itself.
    require(fault->place >= 0 && fault->place <= length);
    require(fault->place < fault->offset || (fault->place == length && fault->offset == length));
    if (fault->kind == feedcheck::FeedFault::Kind::kSyntax && !whole.fault.atEnd) {
      require(static_cast<unsigned char>(text[static_cast<size_t>(fault->place)]) == whole.fault.byte);
    }
    if (fault->kind == feedcheck::FeedFault::Kind::kType) {
      require(text.substr(static_cast<size_t>(fault->place)).starts_with(fault->got.substr(7)));
    }
  }
  return 0;
}
