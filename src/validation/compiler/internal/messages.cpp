/*
 * Builds the text of a compile fault: looks up the catalogue template by key and fills in the
 * placeholder values.
 */
#include "validation/compiler/internal/messages.h"

#include "report/catalogue.h"

namespace vmfv::compiler::internal {

std::string message(std::string_view key, std::initializer_list<Placeholder> values) {
  report::Details details;
  for (const Placeholder& p : values) details.add(p.first, p.second);
  return report::renderDescription(report::templateFor(key), details);
}

}  // namespace vmfv::compiler::internal
