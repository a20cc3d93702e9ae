// Fuzz target for the mailbox parser: arbitrary bytes must neither crash nor
// hang it (deeply nested comments included), and two properties of the
// grammar must hold for every accepted text t:
//   - an accepted text without '<' is a bare address, so "<" t ">" is
//     accepted too;
//   - nothing may follow a complete mailbox, so t "," t is rejected.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "validation/formats/format_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using vmfv::formats::Format;
  using vmfv::formats::checkString;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!checkString(Format::kEmail, text)) return 0;

  if (text.find('<') == std::string_view::npos) {
    std::string wrapped = "<";
    wrapped += text;
    wrapped += '>';
    if (!checkString(Format::kEmail, wrapped)) __builtin_trap();
  }
  std::string list(text);
  list += ',';
  list += text;
  if (checkString(Format::kEmail, list)) __builtin_trap();
  return 0;
}
