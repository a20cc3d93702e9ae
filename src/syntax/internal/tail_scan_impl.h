// The body of scanTail(). Include "syntax/tail_scan.h" instead of this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vmfv::syntax::internal {

// The grammar of the levels opened before the tail, run from every place the
// head may have ended in at once.
//
// A place is a state of a small automaton: where the grammar stands between
// tokens on one level, together with that level's kind. For every state the
// automaton is in now, startsAt_ holds the set of starting states that lead
// there; a token moves each state on or drops it with its starts. A closer
// ends the level: the starts that reach it in a state allowing it are the
// ones the head may end in, and the next level out starts after a value
// (kObjectAfter or kArrayAfter, whichever its own closer asks for), or at
// the top level, where nothing more may come.
class OuterLevels {
 public:
  enum State : uint8_t {
    kObjectKeyOrClose,  // just after '{'
    kObjectKey,         // after ',' in an object
    kObjectColon,       // after a key
    kObjectValue,       // after ':'
    kObjectAfter,       // after a member's value
    kArrayValueOrClose,  // just after '['
    kArrayValue,         // after ',' in an array
    kArrayAfter,         // after an element
    kTopValue,           // nothing read yet
    kTopDone,            // after the top-level value
    kStates,
    kDead = kStates,
  };
  enum Token : uint8_t { kString, kOtherValue, kColon, kComma, kTokens };

  OuterLevels() { restart(kAllStarts); }

  // A token on the outer levels; false once no start is left.
  bool step(Token token) {
    uint16_t next[kStates + 1] = {};
    uint32_t occupied = 0;
    for (uint32_t o = occupied_; o != 0; o &= o - 1) {
      const int from = __builtin_ctz(o);
      const uint8_t to = kNext[token][from];
      next[to] |= startsAt_[from];
      occupied |= 1u << to;
    }
    occupied &= ~(1u << kDead);
    std::memcpy(startsAt_, next, sizeof(startsAt_));
    occupied_ = occupied;
    return occupied != 0;
  }

  // The tail itself opened `levels` levels at most inside a value on the
  // outer levels.
  void noteDepth(int levels) {
    if (levels > deepest_.back()) deepest_.back() = levels;
  }

  // A closer of an outer level; false when no start allows it.
  bool close(bool object);

  // The end of the text: what the tail requires of the head, not proven
  // when nothing the head could end in makes it whole.
  TailOutcome finish();

 private:
  static constexpr uint16_t kAllStarts = (1u << kStates) - 1;
  static constexpr uint16_t kAfterStarts = (1u << kObjectAfter) | (1u << kArrayAfter) | (1u << kTopDone);
  static const uint8_t kNext[kTokens][kStates];

  // Every state in `starts` begins as its own start.
  void restart(uint16_t starts) {
    std::memset(startsAt_, 0, sizeof(startsAt_));
    for (int s = 0; s < kStates; ++s) {
      if ((starts >> s) & 1) startsAt_[s] = static_cast<uint16_t>(1u << s);
    }
    occupied_ = starts;
  }

  uint16_t startsAt_[kStates] = {};
  uint32_t occupied_ = 0;
  bool firstLevel_ = true;
  TailOutcome out_;
  std::vector<int> deepest_ = {0};
};

// Passes the events of the containers the tail opens on to the handler,
// counting how deep they go.
template <class Handler>
struct DepthCounter {
  Handler& inner;
  int depth = 0;
  int deepest = 0;

  void beginObject() {
    if (++depth > deepest) deepest = depth;
    inner.beginObject();
  }
  void endObject(bool empty) {
    --depth;
    inner.endObject(empty);
  }
  void beginArray() {
    if (++depth > deepest) deepest = depth;
    inner.beginArray();
  }
  void endArray(bool empty) {
    --depth;
    inner.endArray(empty);
  }
  void key(std::string_view raw, bool escaped) { inner.key(raw, escaped); }
  void string(std::string_view raw, bool escaped) { inner.string(raw, escaped); }
  void number(std::string_view n) { inner.number(n); }
  void literal(Literal l, std::string_view word) { inner.literal(l, word); }
  void comma() { inner.comma(); }
  void colon() { inner.colon(); }
  void stretchAt(const char* p)
    requires requires(Handler& h, const char* q) { h.stretchAt(q); }
  {
    inner.stretchAt(p);
  }
  void arrayOpenedAt(const unsigned char* p)
    requires requires(Handler& h, const unsigned char* q) { h.arrayOpenedAt(q); }
  {
    inner.arrayOpenedAt(p);
  }
  void arrayCommaAt(const unsigned char* p)
    requires requires(Handler& h, const unsigned char* q) { h.arrayCommaAt(q); }
  {
    inner.arrayCommaAt(p);
  }
  void arrayClosedAt(const unsigned char* p)
    requires requires(Handler& h, const unsigned char* q) { h.arrayClosedAt(q); }
  {
    inner.arrayClosedAt(p);
  }
};

}  // namespace vmfv::syntax::internal

namespace vmfv::syntax {

template <class Handler>
TailOutcome scanTail(std::string_view text, size_t from, Handler& handler,
                     const std::atomic<bool>* cancel) {
  using internal::Byte;
  using internal::OuterLevels;
  using internal::view;

  const Byte* const begin = reinterpret_cast<const Byte*>(text.data());
  const Byte* const end = begin + text.size();
  const Byte* p = begin + (from < text.size() ? from : text.size());
  OuterLevels levels;
  internal::DepthCounter<Handler> inner{handler};
  ScanOutcome fault;  // details of faults do not matter here: any one ends the tail

  for (;;) {
    p = internal::skipWhitespaceFor(handler, p, end);
    if (p == end) return levels.finish();
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return TailOutcome{};
    switch (*p) {
      case '{':
      case '[': {
        if (!levels.step(OuterLevels::kOtherValue)) return TailOutcome{};
        inner.deepest = 0;
        const ScanOutcome value = scan(view(p, end), inner, Mode::kFirstValue);
        if (!value.fault.ok()) return TailOutcome{};
        levels.noteDepth(inner.deepest);
        p += value.valueEnd;
        break;
      }
      case '"': {
        bool escaped = false;
        const Byte* close = internal::scanString(handler, begin, p + 1, end, Mode::kWholeText, escaped, fault);
        if (close == nullptr || !levels.step(OuterLevels::kString)) return TailOutcome{};
        handler.string(view(p + 1, close), escaped);
        p = close + 1;
        break;
      }
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': {
        const Byte* after = internal::scanNumber(begin, p, end, Mode::kWholeText, fault);
        if (after == nullptr || !levels.step(OuterLevels::kOtherValue)) return TailOutcome{};
        handler.number(view(p, after));
        p = after;
        break;
      }
      case 't':
      case 'n':
      case 'f': {
        const Literal literal = *p == 't' ? Literal::kTrue : *p == 'n' ? Literal::kNull : Literal::kFalse;
        const std::string_view word = *p == 't' ? "true" : *p == 'n' ? "null" : "false";
        if (static_cast<size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0 ||
            !levels.step(OuterLevels::kOtherValue)) {
          return TailOutcome{};
        }
        handler.literal(literal, view(p, p + word.size()));
        p += word.size();
        break;
      }
      case ':':
        if (!levels.step(OuterLevels::kColon)) return TailOutcome{};
        handler.colon();
        ++p;
        break;
      case ',':
        if (!levels.step(OuterLevels::kComma)) return TailOutcome{};
        handler.comma();
        if constexpr (requires { handler.outerComma(p); }) handler.outerComma(p);
        ++p;
        break;
      case '}':
      case ']': {
        const bool object = *p == '}';
        if (!levels.close(object)) return TailOutcome{};
        if constexpr (requires { handler.outerClosed(p, object); }) handler.outerClosed(p, object);
        ++p;
        break;
      }
      default: return TailOutcome{};
    }
  }
}

}  // namespace vmfv::syntax
