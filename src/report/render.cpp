#include "report/render.h"

#include <charconv>
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vmfv::report {

void Details::add(std::string_view name, DetailValue value) {
  for (uint8_t i = 0; i < size_; ++i) {
    if (entries_[i].name == name) {
      entries_[i].value = value;
      return;
    }
  }
  // No template of the catalogue needs more than three values plus "field",
  // so a full map only means a caller's mistake; dropping the value leaves
  // its placeholder empty instead of failing the whole report.
  if (size_ < entries_.size()) entries_[size_++] = Entry{name, value};
}

const DetailValue* Details::find(std::string_view name) const {
  for (uint8_t i = 0; i < size_; ++i) {
    if (entries_[i].name == name) return &entries_[i].value;
  }
  return nullptr;
}

namespace {

size_t valueSize(const DetailValue& detail) {
  return std::visit(
        [](const auto& shown) -> size_t {
          using T = std::decay_t<decltype(shown)>;
          if constexpr (std::is_same_v<T, std::string_view>) {
            return shown.size();
          } else if constexpr (std::is_same_v<T, PatternText>) {
            return shown.source.size();
          } else if constexpr (std::is_same_v<T, TextList>) {
            size_t n = 2;
            for (std::string_view item : shown.items) n += item.size() + 1;
            return n;
          } else if constexpr (std::is_same_v<T, JoinedTexts>) {
            size_t n = 0;
            for (const std::string& item : shown.items) n += item.size() + 2;
            return n;
          } else {
            return 24;  // a whole number or a bound
          }
        },
        detail);
}

void appendValue(std::string& out, const DetailValue& value, size_t limit = SIZE_MAX);

}  // namespace

size_t Details::textSize() const {
  size_t total = 0;
  for (uint8_t i = 0; i < size_; ++i) total += valueSize(entries_[i].value);
  return total;
}

Details Details::cut(size_t longest, std::vector<std::string>& kept) const {
  Details out = *this;
  for (uint8_t i = 0; i < size_; ++i) {
    const size_t size = valueSize(entries_[i].value);
    if (size <= longest) continue;
    std::string head;
    appendValue(head, entries_[i].value, longest + 4);
    kept.push_back(cutText(head, longest, size));
    out.entries_[i].value = std::string_view(kept.back());
  }
  return out;
}

std::string cutText(std::string_view head, size_t longest, size_t whole) {
  size_t keep = std::min(longest, head.size());
  // Back to the start of a UTF-8 sequence that fits whole.
  if (keep < head.size()) {
    size_t start = keep;
    while (start > 0 && keep - start < 3 && (static_cast<unsigned char>(head[start]) & 0xC0) == 0x80) --start;
    if ((static_cast<unsigned char>(head[start]) & 0xC0) == 0x80) start = keep;  // not UTF-8 there: bytes as they are
    keep = start;
  }
  std::string out(head.substr(0, keep));
  out.append("... (cut from ").append(std::to_string(whole)).append(" bytes)");
  return out;
}

namespace {

// A run of the template: literal text, or the name of a placeholder. Offsets
// rather than views, so that the parsed form can be applied to any copy of
// the same template text.
struct Piece {
  size_t begin;
  size_t size;
  bool placeholder;
};

struct ParsedTemplate {
  std::vector<Piece> pieces;
  size_t literalSize = 0;
  size_t placeholders = 0;
};

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits "x {{.name}} y" into literal and placeholder pieces. Anything that is
// not exactly "{{." + name + "}}" is literal text, so stray braces print as
// they are.
ParsedTemplate parseTemplate(std::string_view templ) {
  ParsedTemplate parsed;
  size_t literalBegin = 0;
  auto closeLiteral = [&](size_t end) {
    if (end > literalBegin) {
      parsed.pieces.push_back(Piece{literalBegin, end - literalBegin, false});
      parsed.literalSize += end - literalBegin;
    }
  };
  size_t i = 0;
  while (i < templ.size()) {
    if (templ.compare(i, 3, "{{.") != 0) {
      ++i;
      continue;
    }
    size_t nameBegin = i + 3;
    size_t nameEnd = nameBegin;
    while (nameEnd < templ.size() && isNameChar(templ[nameEnd])) ++nameEnd;
    if (nameEnd == nameBegin || templ.compare(nameEnd, 2, "}}") != 0) {
      ++i;  // not a placeholder: the brace is literal; a later one may start one
      continue;
    }
    closeLiteral(i);
    parsed.pieces.push_back(Piece{nameBegin, nameEnd - nameBegin, true});
    ++parsed.placeholders;
    i = nameEnd + 2;
    literalBegin = i;
  }
  closeLiteral(templ.size());
  return parsed;
}

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// Parsed templates by template text, shared by the whole process. Entries are
// never removed and unordered_map nodes never move, so a reference handed out
// stays valid after the lock is released, while other threads insert.
class TemplateStore {
 public:
  const ParsedTemplate& find(std::string_view templ) {
    {
      std::shared_lock lock(mutex_);
      auto it = parsed_.find(templ);
      if (it != parsed_.end()) return it->second;
    }
    std::unique_lock lock(mutex_);
    auto it = parsed_.find(templ);  // another thread may have added it meanwhile
    if (it == parsed_.end()) it = parsed_.emplace(std::string(templ), parseTemplate(templ)).first;
    return it->second;
  }

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::string, ParsedTemplate, TextHash, std::equal_to<>> parsed_;
};

TemplateStore& templateStore() {
  // Never destroyed: a message made while other statics are torn down must
  // still find its store.
  static TemplateStore* store = new TemplateStore();
  return *store;
}


// Past `limit` bytes of `out` the rest is left out: the caller cuts there.
void appendValue(std::string& out, const DetailValue& value, size_t limit) {
  auto appendJoined = [&out, limit](const auto& texts, std::string_view separator) {
    bool first = true;
    for (const auto& text : texts) {
      if (out.size() >= limit) return;
      if (!first) out += separator;
      out.append(std::string_view(text).substr(0, limit - std::min(limit, out.size())));
      first = false;
    }
  };
  std::visit(
      [&out, &appendJoined, limit](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string_view>) {
          out += v.substr(0, limit - std::min(limit, out.size()));
        } else if constexpr (std::is_same_v<T, int64_t>) {
          char buffer[24];
          auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
          out.append(buffer, end);
        } else if constexpr (std::is_same_v<T, const json::Decimal*>) {
          if (v != nullptr) out += v->boundText();
        } else if constexpr (std::is_same_v<T, PatternText>) {
          out += v.source.substr(0, limit - std::min(limit, out.size()));
        } else if constexpr (std::is_same_v<T, TextList>) {
          out += '[';
          appendJoined(v.items, " ");
          out += ']';
        } else {
          static_assert(std::is_same_v<T, JoinedTexts>);
          appendJoined(v.items, ", ");
        }
      },
      value);
}

}  // namespace

std::string renderDescription(std::string_view templ, const Details& details) {
  const ParsedTemplate& parsed = templateStore().find(templ);
  std::string out;
  out.reserve(parsed.literalSize + 16 * parsed.placeholders);
  for (const Piece& piece : parsed.pieces) {
    std::string_view text = templ.substr(piece.begin, piece.size);
    if (!piece.placeholder) {
      out += text;
    } else if (const DetailValue* value = details.find(text)) {
      appendValue(out, *value);
    }
  }
  return out;
}

}  // namespace vmfv::report
