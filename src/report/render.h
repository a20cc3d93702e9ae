// Placeholder values and renderDescription.
//
//   Details d;
//   d.add("key", "minimum");  d.add("type", "number");
//   renderDescription(templateFor("must_be_type"), d);   // "minimum must be of type number"
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "validation/json/decimal.h"

namespace vmfv::report {

// A compiled pattern shows its source text.
struct PatternText { std::string_view source; };
// A list of texts renders as "[a b c]".
struct TextList { std::span<const std::string_view> items; };
// A list of texts joined by ", " (the allowed values of enum).
struct JoinedTexts { std::span<const std::string> items; };

// Everything a placeholder can hold. Views must outlive the rendering: they
// point into the compiled schema or the document, which live until the
// report has been printed.
using DetailValue = std::variant<std::string_view, int64_t, const json::Decimal*,
                                 PatternText, TextList, JoinedTexts>;

// A small map from placeholder name to value (at most 4 entries; adding a name
// again replaces its value).
class Details {
 public:
  // Adds or replaces. A fifth distinct name is dropped (no catalogue template
  // needs more than four values), so its placeholder renders empty.
  void add(std::string_view name, DetailValue value);
  // The value of that name, or nullptr.
  const DetailValue* find(std::string_view name) const;
  // About how many bytes the values take once rendered, each counted once
  // (a number as 24): what a description adds to its template's length.
  size_t textSize() const;
  // A copy in which every value whose text is longer than `longest` bytes is
  // that text cut (see cutText), kept in `kept`, which must not grow while
  // the copy is used.
  Details cut(size_t longest, std::vector<std::string>& kept) const;

 private:
  struct Entry { std::string_view name; DetailValue value; };
  std::array<Entry, 4> entries_{};
  uint8_t size_ = 0;
};

// The template with every "{{.name}}" replaced by the text of that detail:
// texts and pattern sources as they are (no quotes, no escaping), whole
// numbers in decimal with '-', bounds by boundText(), TextList as "[a b c]",
// JoinedTexts joined by ", ". All other characters are copied unchanged;
// braces that do not form exactly "{{." name "}}" (name: letters, digits,
// '_') are literal text. A placeholder with no detail of its name, or with a
// null Decimal, renders as the empty text: a message with a hole is more use
// to the user than no report at all.
// Parsed templates are kept in one process-wide store, keyed by the template
// text, that admits many readers or one writer; safe to call from any thread.
std::string renderDescription(std::string_view templ, const Details& details);

// The first `longest` bytes of a text of `whole` bytes (ending on a whole
// UTF-8 sequence), followed by a note that says it was cut:
// "abc... (cut from 300000000 bytes)".
std::string cutText(std::string_view head, size_t longest, size_t whole);

}  // namespace vmfv::report
