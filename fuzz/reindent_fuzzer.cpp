// Fuzz target: the re-indenter.
//
// A text that re-indents gives a copy that passes the grammar again and
// re-indents to itself; a text that does not re-indent fails the grammar
// with the same message. Traps on any contradiction.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feedcheck/formatted_copy.h"
#include "feedcheck/syntax_check.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmfv;
  // Deep nesting makes copies that grow with the square of the depth; keep
  // single inputs small enough that this stays quick.
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const Result<std::string> copy = feedcheck::reindent(text);
  const std::optional<feedcheck::FeedFault> fault = feedcheck::checkFeedSyntax(text);
  if (!copy.ok()) {
    require(fault.has_value() && fault->kind == feedcheck::FeedFault::Kind::kSyntax);
    require(fault->message == copy.message());
    return 0;
  }
  require(!fault.has_value() || fault->kind == feedcheck::FeedFault::Kind::kType);
  const std::optional<feedcheck::FeedFault> again = feedcheck::checkFeedSyntax(copy.value());
  require(again.has_value() == fault.has_value());
  const Result<std::string> twice = feedcheck::reindent(copy.value());
  require(twice.ok() && twice.value() == copy.value());
  return 0;
}
