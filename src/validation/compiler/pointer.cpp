/*
 * Walks a decoded JSON tree one token at a time, moving a pointer from a container to the chosen
 * child, so nothing in the tree is copied. The kind of the current value, not the token's look,
 * decides whether a token is read as an index or a member name. The first token that fails ends
 * the walk with its message.
 */
#include "validation/compiler/pointer.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vmfv::compiler {
namespace {

// A signed decimal integer filling the whole token, in the 64-bit range.
std::optional<int64_t> parseIndex(std::string_view token) {
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // Parsing as unsigned takes no second sign, so "+-5" fails here; the end check rejects "5x".
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
  if (negative) {
    // A magnitude of 2^63 fits only as INT64_MIN, which is returned directly because the cast and
    // negation could not produce it from a positive int64_t.
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

void replaceAll(std::string& text, std::string_view from, char to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), 1, to);
    // Steps past the character just written, so it never becomes part of a later match.
    at += 1;
  }
}

}  // namespace

Result<const json::Value*> evaluatePointer(const json::Value& document,
                                           std::span<const std::string> tokens) {
  const json::Value* current = &document;
  for (const std::string& token : tokens) {
    if (current->isArray()) {
      std::optional<int64_t> index = parseIndex(token);
      if (!index) return Status::failure("Invalid array index '" + token + "'");
      auto elements = current->elements();
      // Negative indexes parse, so "-1" is reported as out of bound, while a number beyond 64 bits
      // is already invalid above.
      if (*index < 0 || static_cast<uint64_t>(*index) >= elements.size()) {
        return Status::failure("Out of bound array[0," + std::to_string(elements.size()) + "] index '" +
                               std::to_string(*index) + "'");
      }
      current = &elements[static_cast<size_t>(*index)];
    } else if (current->isObject()) {
      std::string name = token;
      // The order matters: "~01" must become "~1", but undoing "~0" first would turn it into "/".
      replaceAll(name, "~1", '/');
      replaceAll(name, "~0", '~');
      const json::Value* member = current->find(name);
      if (member == nullptr) return Status::failure("Object has no key '" + name + "'");
      current = member;
    } else {
      return Status::failure("Invalid token reference '" + token + "'");
    }
  }
  return current;
}

}  // namespace vmfv::compiler
