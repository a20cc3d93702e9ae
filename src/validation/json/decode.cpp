// decode(): builds a Document's tree from the scanner's events.
//
// The scanner reads the grammar; this file only turns its events into values.
// The text is read twice. The first reading counts the children of every
// container, in the order the containers open; the second gives each
// container, as it opens, a block of exactly that many values (or members)
// in the arena, and fills it in place. So the tree costs its own size and
// four bytes per container while it is built, never a second copy of the
// values: a schema's values take 16 bytes each (32 for a member), and a
// text of short values (`[0,0,0,...]`, two bytes a value) comes to eight
// times its size, its largest ratio. Open containers live on an explicit
// stack; nothing recurses, and the tree needs no walk to be freed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "support/text_position.h"
#include "syntax/scanner.h"
#include "validation/json/internal/arena.h"
#include "validation/json/value.h"

namespace vmfv::json {
namespace {

constexpr size_t kMaxSize = std::numeric_limits<uint32_t>::max();

// A cheap 6-bit digest of a member name for the duplicate test of small
// objects: names that differ here cannot be equal.
inline unsigned nameBit(std::string_view name) {
  size_t h = name.size();
  if (!name.empty()) {
    h += static_cast<unsigned char>(name.front()) * 31u + static_cast<unsigned char>(name.back()) * 7u;
  }
  return static_cast<unsigned>((h ^ (h >> 6)) & 63u);
}

// The first reading: how many children each container has, in the order
// the containers open, and whether anything is too large for a Value.
class ChildCounter : public syntax::IgnoreTokens {
 public:
  void beginObject() { open(); }
  void beginArray() { open(); }
  void endObject(bool) { open_.pop_back(); }
  void endArray(bool) { open_.pop_back(); }
  void string(std::string_view raw, bool) {
    if (raw.size() > kMaxSize) [[unlikely]] {
      tooLarge_ = true;
    }
    child();
  }
  void number(std::string_view text) {
    if (text.size() > kMaxSize) [[unlikely]] {
      tooLarge_ = true;
    }
    child();
  }
  void literal(syntax::Literal, std::string_view) { child(); }

  // Set when a string, number or container is too large for a Value's
  // 32-bit size; only a text beyond 4 GiB can get there.
  bool tooLarge() const { return tooLarge_; }
  std::vector<uint32_t> takeCounts() { return std::move(counts_); }

 private:
  void child() {
    if (open_.empty()) return;
    uint32_t& n = counts_[open_.back()];
    if (n == kMaxSize) [[unlikely]] {
      tooLarge_ = true;
      return;
    }
    ++n;
  }
  void open() {
    child();
    open_.push_back(counts_.size());
    counts_.push_back(0);
  }

  std::vector<uint32_t> counts_;
  std::vector<size_t> open_;  // positions in counts_ of the open containers
  bool tooLarge_ = false;
};

// The second reading: the tree, each container's block made once at its
// opening with the count of the first reading.
class TreeBuilder {
 public:
  TreeBuilder(Document::Arena& arena, std::vector<uint32_t> counts) : arena_(arena), counts_(std::move(counts)) {}

  Value root() const { return root_; }

  // Scanner events.
  void beginObject() {
    const uint32_t n = counts_[next_++];
    Frame frame{nullptr, nullptr, 0, key_, true};
    if (n > kIndexedObjectSize) {
      // [padding][uint32_t order[n]][Member members[n]]: room for the name
      // order right before the 8-aligned members (see finishLargeObject).
      const size_t padded = orderRoom(n);
      char* block = static_cast<char*>(arena_.allocate(padded + n * sizeof(Member)));
      frame.members = reinterpret_cast<Member*>(block + padded);
    } else if (n != 0) {
      frame.members = static_cast<Member*>(arena_.allocate(n * sizeof(Member)));
    }
    frames_.push_back(frame);
  }

  void endObject(bool /*empty*/) {
    const Frame& f = frames_.back();
    const Value v = finishObject(f.members, f.filled);
    key_ = f.key;
    frames_.pop_back();
    add(v);
  }

  void beginArray() {
    const uint32_t n = counts_[next_++];
    Value* block = n != 0 ? static_cast<Value*>(arena_.allocate(n * sizeof(Value))) : nullptr;
    frames_.push_back(Frame{block, nullptr, 0, key_, false});
  }

  void endArray(bool /*empty*/) {
    const Frame& f = frames_.back();
    const Value v = Value::makeArray(f.values, f.filled);
    key_ = f.key;
    frames_.pop_back();
    add(v);
  }

  void key(std::string_view raw, bool escaped) { key_ = escaped ? unescape(raw) : raw; }
  void string(std::string_view raw, bool escaped) { add(Value::makeString(escaped ? unescape(raw) : raw)); }
  void number(std::string_view text) { add(Value::makeNumber(text)); }

  void literal(syntax::Literal lit, std::string_view /*text*/) {
    switch (lit) {
      case syntax::Literal::kTrue: add(Value::makeBoolean(true)); break;
      case syntax::Literal::kFalse: add(Value::makeBoolean(false)); break;
      case syntax::Literal::kNull: add(Value()); break;
    }
  }

  void comma() {}
  void colon() {}

 private:
  // An open container: its block and how much of it is filled, and what
  // its opening saved of the parent.
  struct Frame {
    Value* values;    // an array's
    Member* members;  // an object's
    uint32_t filled;
    std::string_view key;  // the parent's pending member name
    bool inObject;
  };

  static size_t orderRoom(size_t n) { return (n * sizeof(uint32_t) + 7) & ~size_t{7}; }

  void add(Value v) {
    if (frames_.empty()) {
      root_ = v;
      return;
    }
    Frame& f = frames_.back();
    if (f.inObject) {
      f.members[f.filled++] = Member{key_, v};
    } else {
      f.values[f.filled++] = v;
    }
  }

  std::string_view unescape(std::string_view raw) {
    scratchText_.clear();
    syntax::appendUnescaped(raw, scratchText_);
    return arena_.copy(scratchText_);
  }

  Value finishObject(Member* m, size_t n) {
    if (n == 0) return Value::makeObject(nullptr, 0);
    if (n <= kIndexedObjectSize) return Value::makeObject(m, dropRepeatsSmall(m, n));
    return finishLargeObject(m, n);
  }

  // A repeated name keeps the place of its first occurrence and the value of
  // its last. Small objects: a 64-bit digest set makes the usual object (no
  // repeats, distinct digests) one pass; only a digest clash looks back.
  static size_t dropRepeatsSmall(Member* m, size_t n) {
    uint64_t seen = 0;
    uint64_t dropped = 0;  // n <= kIndexedObjectSize < 64
    for (size_t i = 0; i < n; ++i) {
      const uint64_t bit = uint64_t{1} << nameBit(m[i].name);
      if (seen & bit) {
        for (size_t j = 0; j < i; ++j) {
          if (m[j].name == m[i].name) {  // j is the first occurrence
            m[j].value = m[i].value;
            dropped |= uint64_t{1} << i;
            break;
          }
        }
      }
      seen |= bit;
    }
    if (dropped == 0) return n;
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!(dropped & (uint64_t{1} << i))) m[out++] = m[i];
    }
    return out;
  }

  // Large objects (in a block with room for their name order before them):
  // sort the positions by name once; repeats become neighbours, and the
  // sorted positions are kept as the object's name order.
  Value finishLargeObject(Member* m, size_t n) {
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), uint32_t{0});
    std::sort(order_.begin(), order_.end(), [m](uint32_t a, uint32_t b) {
      const int c = m[a].name.compare(m[b].name);
      return c < 0 || (c == 0 && a < b);
    });

    // One position per distinct name: the first occurrence, holding the
    // last occurrence's value.
    size_t distinct = 0;
    bool repeats = false;
    for (size_t r = 0; r < n;) {
      size_t e = r + 1;
      while (e < n && m[order_[e]].name == m[order_[r]].name) ++e;
      if (e - r > 1) {
        m[order_[r]].value = m[order_[e - 1]].value;
        repeats = true;
      }
      order_[distinct++] = order_[r];
      r = e;
    }

    if (repeats) {
      // Keep the first occurrences in document order and renumber the
      // sorted positions to match.
      keep_.assign(n, 0);
      for (size_t k = 0; k < distinct; ++k) keep_[order_[k]] = 1;
      newPosition_.resize(n);
      size_t out = 0;
      for (size_t i = 0; i < n; ++i) {
        if (keep_[i]) {
          newPosition_[i] = static_cast<uint32_t>(out);
          m[out++] = m[i];
        }
      }
      for (size_t k = 0; k < distinct; ++k) order_[k] = newPosition_[order_[k]];
    }
    if (distinct <= kIndexedObjectSize) return Value::makeObject(m, distinct);
    // The order ends where the members begin, so memberOrder() finds it.
    std::memcpy(reinterpret_cast<char*>(m) - distinct * sizeof(uint32_t), order_.data(),
                distinct * sizeof(uint32_t));
    return Value::makeIndexedObject(m, distinct);
  }

  Document::Arena& arena_;
  const std::vector<uint32_t> counts_;
  size_t next_ = 0;  // the next container's position in counts_
  std::vector<Frame> frames_;
  std::string_view key_;  // the name of the member whose value is due
  Value root_;
  std::string scratchText_;
  std::vector<uint32_t> order_, newPosition_;
  std::vector<uint8_t> keep_;
};

}  // namespace

Result<std::unique_ptr<Document>> decode(Bytes bytes) {
  auto doc = std::make_unique<Document>();
  doc->setSource(std::move(bytes));
  std::vector<uint32_t> counts;
  {
    ChildCounter counter;
    syntax::ScanOutcome outcome = syntax::scan(doc->source(), counter, syntax::Mode::kFirstValue);
    if (!outcome.fault.ok()) {
      // The faulty byte, or the end of a text that ends too early; the
      // document is the caller's to name.
      const syntax::Fault& fault = outcome.fault;
      const TextPosition at = locateOffset(doc->source(), fault.atEnd ? fault.offset : fault.offset - 1);
      return Status::failure(fault.message()).at(FailurePlace{"", at.line, at.column});
    }
    if (counter.tooLarge()) {
      return Status::failure(
          "JSON value too large: a string, number, array or object holds more than 4294967295 "
          "bytes or entries");
    }
    counts = counter.takeCounts();
  }
  Value root;
  {
    // The counts go before the document is handed on.
    TreeBuilder builder(doc->arena(), std::move(counts));
    syntax::scan(doc->source(), builder, syntax::Mode::kFirstValue);
    root = builder.root();
  }
  doc->setRoot(root);
  return doc;
}

}  // namespace vmfv::json
