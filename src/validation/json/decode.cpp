// decode(): builds a Document's tree from the scanner's events.
//
// The scanner reads the grammar; this file only turns its events into values.
// Open containers live on an explicit stack, and the children of each are
// gathered on a scratch vector that is shared by all levels: when a container
// closes, its children are the tail of that vector and move into the arena as
// one block. Every value is therefore copied once, and the tree never needs a
// recursive walk to be built or freed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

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

class TreeBuilder {
 public:
  explicit TreeBuilder(Document::Arena& arena) : arena_(arena) {
    values_.reserve(256);
    members_.reserve(256);
  }

  // The root value: the single child of the outermost (array) level.
  Value root() const { return values_.empty() ? Value() : values_.front(); }

  // Set when a string, number or container is too large for a Value's
  // 32-bit size; only a text beyond 4 GiB can get there.
  bool tooLarge() const { return tooLarge_; }

  // Scanner events.
  void beginObject() {
    frames_.push_back(Frame{start_, key_, inObject_});
    start_ = members_.size();
    inObject_ = true;
  }

  void endObject(bool /*empty*/) {
    Value v = finishObject();
    members_.resize(start_);
    leave();
    add(v);
  }

  void beginArray() {
    frames_.push_back(Frame{start_, key_, inObject_});
    start_ = values_.size();
    inObject_ = false;
  }

  void endArray(bool /*empty*/) {
    const size_t n = values_.size() - start_;
    Value v;
    if (n == 0) {
      v = Value::makeArray(nullptr, 0);
    } else {
      if (n > kMaxSize) [[unlikely]] {
        tooLarge_ = true;
      }
      Value* block = static_cast<Value*>(arena_.allocate(n * sizeof(Value)));
      std::memcpy(static_cast<void*>(block), values_.data() + start_, n * sizeof(Value));
      v = Value::makeArray(block, n);
    }
    values_.resize(start_);
    leave();
    add(v);
  }

  void key(std::string_view raw, bool escaped) { key_ = escaped ? unescape(raw) : raw; }

  void string(std::string_view raw, bool escaped) {
    if (raw.size() > kMaxSize) [[unlikely]] {
      tooLarge_ = true;
    }
    add(Value::makeString(escaped ? unescape(raw) : raw));
  }

  void number(std::string_view text) {
    if (text.size() > kMaxSize) [[unlikely]] {
      tooLarge_ = true;
    }
    add(Value::makeNumber(text));
  }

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
  // What a container's opening saved of its parent.
  struct Frame {
    size_t start;
    std::string_view key;  // the parent's pending member name
    bool inObject;
  };

  void add(Value v) {
    if (inObject_) {
      members_.push_back(Member{key_, v});
    } else {
      values_.push_back(v);
    }
  }

  void leave() {
    const Frame& f = frames_.back();
    start_ = f.start;
    key_ = f.key;
    inObject_ = f.inObject;
    frames_.pop_back();
  }

  std::string_view unescape(std::string_view raw) {
    scratchText_.clear();
    syntax::appendUnescaped(raw, scratchText_);
    return arena_.copy(scratchText_);
  }

  Value finishObject() {
    Member* m = members_.data() + start_;
    size_t n = members_.size() - start_;
    if (n == 0) return Value::makeObject(nullptr, 0);
    if (n <= kIndexedObjectSize) {
      n = dropRepeatsSmall(m, n);
      Member* block = static_cast<Member*>(arena_.allocate(n * sizeof(Member)));
      std::memcpy(static_cast<void*>(block), m, n * sizeof(Member));
      return Value::makeObject(block, n);
    }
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

  // Large objects: sort the positions by name once; repeats become
  // neighbours, and the sorted positions are kept as the object's name order
  // right before its members in the arena.
  Value finishLargeObject(Member* m, size_t n) {
    if (n > kMaxSize) [[unlikely]] {
      tooLarge_ = true;
      n = kMaxSize;
    }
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
    n = distinct;

    // [padding][uint32_t order[n]][Member members[n]]: the order ends where
    // the 8-aligned members begin, so memberOrder() finds it from them.
    const size_t orderBytes = n * sizeof(uint32_t);
    const size_t padded = (orderBytes + 7) & ~size_t{7};
    char* block = static_cast<char*>(arena_.allocate(padded + n * sizeof(Member)));
    Member* members = reinterpret_cast<Member*>(block + padded);
    std::memcpy(block + padded - orderBytes, order_.data(), orderBytes);
    std::memcpy(static_cast<void*>(members), m, n * sizeof(Member));
    if (n <= kIndexedObjectSize) return Value::makeObject(members, n);
    return Value::makeIndexedObject(members, n);
  }

  Document::Arena& arena_;
  std::vector<Value> values_;    // children of open arrays, innermost last
  std::vector<Member> members_;  // members of open objects, innermost last
  std::vector<Frame> frames_;
  // The innermost open container: where its children start, whether it is
  // an object, and the name of the member whose value is due.
  size_t start_ = 0;
  std::string_view key_;
  bool inObject_ = false;
  bool tooLarge_ = false;
  std::string scratchText_;
  std::vector<uint32_t> order_, newPosition_;
  std::vector<uint8_t> keep_;
};

}  // namespace

Result<std::unique_ptr<Document>> decode(Bytes bytes) {
  auto doc = std::make_unique<Document>();
  doc->setSource(std::move(bytes));
  Value root;
  {
    // The builder's scratch space goes before the document is handed on.
    TreeBuilder builder(doc->arena());
    syntax::ScanOutcome outcome = syntax::scan(doc->source(), builder, syntax::Mode::kFirstValue);
    if (!outcome.fault.ok()) {
      return Status::failure(outcome.fault.message());
    }
    if (builder.tooLarge()) {
      return Status::failure(
          "JSON value too large: a string, number, array or object holds more than 4294967295 "
          "bytes or entries");
    }
    root = builder.root();
  }
  doc->setRoot(root);
  return doc;
}

}  // namespace vmfv::json
