#include "validation/json/value.h"

#include <algorithm>

#include "validation/json/internal/arena.h"

namespace vmfv::json {

Document::Document() : arena_(std::make_unique<Arena>()) {}

Document::~Document() = default;

std::string_view Document::keep(std::string_view text) { return arena_->copy(text); }

void Document::setSource(Bytes bytes) {
  source_ = std::move(bytes);
  // A decoded feed takes about 1.3 times its text in values and members;
  // one chunk of that size usually holds the whole tree.
  arena_->sizeNextChunk(source_.size() + source_.size() / 2);
}

const Value* Value::find(std::string_view name) const {
  if (kind_ != Kind::kObject) return nullptr;
  const Member* members = static_cast<const Member*>(ptr_);
  std::span<const uint32_t> order = memberOrder();
  if (order.empty()) {
    for (uint32_t i = 0; i < size_; ++i) {
      if (members[i].name == name) return &members[i].value;
    }
    return nullptr;
  }
  auto it = std::lower_bound(order.begin(), order.end(), name,
                             [members](uint32_t i, std::string_view n) { return members[i].name < n; });
  if (it != order.end() && members[*it].name == name) return &members[*it].value;
  return nullptr;
}

}  // namespace vmfv::json
