#include "validation/json/canonical.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "validation/json/decimal.h"
#include "validation/json/internal/number_text.h"

namespace vmfv::json {
namespace {

enum : uint8_t { kCopy, kEscape, kMaybeSeparator };

constexpr std::array<uint8_t, 256> makeEscapeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = kEscape;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = kEscape;
  t[0xE2] = kMaybeSeparator;  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
  return t;
}

constexpr std::array<uint8_t, 256> kEscapeClasses = makeEscapeClasses();
constexpr char kHex[] = "0123456789abcdef";

void appendEscape(unsigned char c, std::string& out) {
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: {
      const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(u, sizeof u);
    }
  }
}

void appendString(std::string_view s, std::string& out) {
  out.push_back('"');
  size_t copied = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const uint8_t kind = kEscapeClasses[c];
    if (kind == kCopy) {
      ++i;
      continue;
    }
    if (kind == kMaybeSeparator) {
      const bool separator = i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                             (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8;
      if (!separator) {
        ++i;
        continue;
      }
      out.append(s.data() + copied, i - copied);
      out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      i += 3;
    } else {
      out.append(s.data() + copied, i - copied);
      appendEscape(c, out);
      i += 1;
    }
    copied = i;
  }
  out.append(s.data() + copied, s.size() - copied);
  out.push_back('"');
}

// The number through the nearest double; false when it is beyond the range.
bool appendNumber(std::string_view text, std::string& out) {
  // Short texts go straight to the correctly rounding reader. Longer ones
  // (and the rare out-of-range answer, which also covers values that round
  // to zero) go through Decimal, which keeps the exponent it hands on small.
  if (text.size() <= 64) {
    double d = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc() && ptr == text.data() + text.size()) {
      internal::appendNumberText(d, out);
      return true;
    }
  }
  const std::optional<double> d = Decimal::parse(text).toDouble();
  if (!d) return false;
  internal::appendNumberText(*d, out);
  return true;
}

// An open array or object: the next child to write and, for an object, the
// order in which its members are written.
struct Frame {
  const Value* container;
  uint32_t next;
  const uint32_t* order;  // sorted member positions; nullptr for arrays
};

}  // namespace

void appendCanonicalString(std::string_view decoded, std::string& out) { appendString(decoded, out); }

bool appendCanonicalNumber(std::string_view text, std::string& out) { return appendNumber(text, out); }

Result<std::string> canonicalJsonText(const Value& value) {
  std::string out;
  std::vector<Frame> stack;
  // Member orders of the open objects that carry none of their own,
  // innermost last; the buffers are reused by later objects at the same
  // depth. Frame::order points into one of them, which stays put when the
  // outer vector grows, as moving a vector keeps its buffer.
  std::vector<std::vector<uint32_t>> orders;
  size_t openOrders = 0;

  const Value* v = &value;
  while (v != nullptr) {
    switch (v->kind()) {
      case Kind::kNull: out.append("null"); break;
      case Kind::kBoolean: out.append(v->boolean() ? "true" : "false"); break;
      case Kind::kString: appendString(v->string(), out); break;
      case Kind::kNumber:
        if (!appendNumber(v->number(), out)) {
          return Status::failure("number " + std::string(v->number()) + " does not fit in float64");
        }
        break;
      case Kind::kArray:
        if (v->size() == 0) {
          out.append("[]");
        } else {
          out.push_back('[');
          stack.push_back(Frame{v, 0, nullptr});
        }
        break;
      case Kind::kObject:
        if (v->size() == 0) {
          out.append("{}");
        } else {
          out.push_back('{');
          const std::span<const uint32_t> own = v->memberOrder();
          if (!own.empty()) {
            stack.push_back(Frame{v, 0, own.data()});
          } else {
            if (openOrders == orders.size()) orders.emplace_back();
            std::vector<uint32_t>& order = orders[openOrders++];
            order.resize(v->size());
            for (uint32_t i = 0; i < v->size(); ++i) order[i] = i;
            const Member* members = v->members().data();
            std::sort(order.begin(), order.end(),
                      [members](uint32_t a, uint32_t b) { return members[a].name < members[b].name; });
            stack.push_back(Frame{v, 0, order.data()});
          }
        }
        break;
    }

    // The next value to write, closing the containers that are done.
    v = nullptr;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const bool isArray = f.container->isArray();
      if (f.next == f.container->size()) {
        out.push_back(isArray ? ']' : '}');
        if (!isArray && f.container->memberOrder().empty()) --openOrders;
        stack.pop_back();
        continue;
      }
      if (f.next > 0) out.push_back(',');
      const uint32_t i = f.next++;
      if (isArray) {
        v = &f.container->elements()[i];
      } else {
        const Member& m = f.container->members()[f.order[i]];
        appendString(m.name, out);
        out.push_back(':');
        v = &m.value;
      }
      break;
    }
  }
  return out;
}

}  // namespace vmfv::json
