#include "validation/document/canonical_text.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "syntax/scanner.h"
#include "validation/json/canonical.h"

namespace vmfv::document {
namespace {

// Objects are written member by member into `out` as they come; when an
// object closes, its members are put in name order (the later of two equal
// names holding) and the object's stretch of `out` is rewritten once.
//
// Against the limit, only what is final is measured: the value of the member
// being written in the innermost open object (later members cannot shorten
// it; a later member of the same name drops it whole) and, above the first
// object, arrays (which drop nothing). A member too long is skipped in the
// text and marked; the object that keeps such a member is too long itself.
class Writer {
 public:
  Writer(const TextReader& reader, std::string& out, size_t limit)
      : r_(reader), out_(out), limit_(limit) {}

  CanonicalStatus run(const char* v) {
    out_.clear();
    if (!startValue(v)) return status_;
    while (!frames_.empty() && status_ == CanonicalStatus::kOk) step();
    return status_;
  }

 private:
  struct Slot {
    std::string_view name;  // decoded; a view of the text or of names_
    size_t offset = 0;      // the member's value text in out_
    size_t length = 0;
    bool tooLong = false;
    bool dead = false;      // replaced by a later member of the same name
  };

  struct Frame {
    bool object = false;
    const char* start = nullptr;  // the container's first byte in the text
    size_t region = 0;            // where its text begins in out_
    // Arrays.
    ElementCursor elements;
    size_t count = 0;
    // Objects.
    MemberCursor members;
    size_t firstSlot = 0;
    size_t firstName = 0;
    size_t distinct = 0;
    size_t deadBytes = 0;
    size_t current = 0;            // slot of the member being written
    const char* memberValue = nullptr;
    std::unordered_map<std::string_view, size_t>* index = nullptr;  // name -> slot, large objects

    Frame(const TextReader& r, const char* open, bool isObject)
        : object(isObject), start(open), elements(r, open), members(r, open) {}
  };

  static constexpr size_t kIndexedFrom = 16;

  void fail(CanonicalStatus s) {
    if (status_ == CanonicalStatus::kOk) status_ = s;
  }

  // Writes a scalar, or opens a container. False when the run is over.
  bool startValue(const char* v) {
    if (v == nullptr || v >= r_.end()) {
      fail(CanonicalStatus::kMalformed);
      return false;
    }
    switch (kindAt(*v)) {
      case ValueKind::kObject:
      case ValueKind::kArray: {
        const bool object = *v == '{';
        frames_.emplace_back(r_, v, object);
        Frame& f = frames_.back();
        f.region = out_.size();
        if (object) {
          f.firstSlot = slots_.size();
          f.firstName = names_.size();
          objectFrames_.push_back(frames_.size() - 1);
        } else {
          out_.push_back('[');
        }
        return true;
      }
      case ValueKind::kString: {
        RawString s;
        const char* end = r_.stringEnd(v, s);
        if (end == nullptr) return malformed();
        json::appendCanonicalString(decodeString(s, scratch_), out_);
        return finished(end);
      }
      case ValueKind::kNumber: {
        const std::string_view n = r_.number(v);
        if (n.empty()) return malformed();
        if (!json::appendCanonicalNumber(n, out_)) {
          fail(CanonicalStatus::kNoText);
          return false;
        }
        return finished(v + n.size());
      }
      case ValueKind::kNull:
      case ValueKind::kBoolean: {
        const char* end = r_.valueEnd(v);
        if (end == nullptr) return malformed();
        out_.append(v, static_cast<size_t>(end - v));
        return finished(end);
      }
      case ValueKind::kInvalid: break;
    }
    return malformed();
  }

  bool malformed() {
    fail(CanonicalStatus::kMalformed);
    return false;
  }

  // A value has been written whole and ends at `end` in the text.
  bool finished(const char* end) {
    if (frames_.empty()) {
      if (out_.size() > limit_) fail(CanonicalStatus::kTooLong);
      return status_ == CanonicalStatus::kOk;
    }
    Frame& parent = frames_.back();
    if (parent.object) {
      parent.members.finishValue(end);
      Slot& slot = slots_[parent.current];
      slot.length = out_.size() - slot.offset;
      if (slot.length > limit_) {
        out_.resize(slot.offset);
        slot.length = 0;
        slot.tooLong = true;
      }
    } else {
      parent.elements.finishValue(end);
      if (objectFrames_.empty()) {
        if (out_.size() > limit_) fail(CanonicalStatus::kTooLong);
      } else if (out_.size() - slots_[frames_[objectFrames_.back()].current].offset > limit_) {
        memberTooLong();
      }
    }
    return status_ == CanonicalStatus::kOk;
  }

  // The member being written in the innermost open object has grown beyond
  // the limit inside arrays: they are dropped and the member is skipped.
  void memberTooLong() {
    while (frames_.size() > objectFrames_.back() + 1) frames_.pop_back();
    Frame& f = frames_.back();
    Slot& slot = slots_[f.current];
    out_.resize(slot.offset);
    slot.length = 0;
    slot.tooLong = true;
    const char* end = r_.valueEnd(f.memberValue);
    if (end == nullptr) return (void)malformed();
    f.members.finishValue(end);
  }

  void step() {
    Frame& f = frames_.back();
    if (!f.object) {
      if (!f.elements.next()) {
        if (!f.elements.ok()) return (void)malformed();
        out_.push_back(']');
        const char* end = f.elements.end();
        frames_.pop_back();
        finished(end);
        return;
      }
      if (f.count++ > 0) out_.push_back(',');
      startValue(f.elements.value());
      return;
    }
    if (!f.members.next()) {
      if (!f.members.ok()) return (void)malformed();
      closeObject();
      return;
    }
    beginMember(f);
  }

  void beginMember(Frame& f) {
    const std::string_view name = keepName(f.members.name());
    size_t previous = findSlot(f, name);
    if (previous != SIZE_MAX) {
      Slot& old = slots_[previous];
      old.dead = true;
      f.deadBytes += old.length;
    } else {
      ++f.distinct;
      // Each distinct name adds at least `"":x,` to the text.
      if (limit_ != SIZE_MAX && f.distinct * 5 + 1 > limit_) return objectTooLong();
    }
    if (f.deadBytes > 4096 && f.deadBytes * 2 > out_.size() - f.region) compact(f);
    slots_.push_back(Slot{name, out_.size(), 0, false, false});
    f.current = slots_.size() - 1;
    if (f.index != nullptr) (*f.index)[name] = f.current;
    f.memberValue = f.members.value();
    startValue(f.memberValue);
  }

  std::string_view keepName(const RawString& raw) {
    if (!raw.escaped) return raw.raw;
    names_.emplace_back();
    syntax::appendUnescaped(raw.raw, names_.back());
    return names_.back();
  }

  size_t findSlot(Frame& f, std::string_view name) {
    const size_t n = slots_.size() - f.firstSlot;
    if (f.index == nullptr && n >= kIndexedFrom) {
      indexes_.emplace_back();
      f.index = &indexes_.back();
      for (size_t i = f.firstSlot; i < slots_.size(); ++i) {
        if (!slots_[i].dead) (*f.index)[slots_[i].name] = i;
      }
    }
    if (f.index != nullptr) {
      auto it = f.index->find(name);
      return it == f.index->end() ? SIZE_MAX : it->second;
    }
    for (size_t i = slots_.size(); i-- > f.firstSlot;) {
      if (!slots_[i].dead && slots_[i].name == name) return i;
    }
    return SIZE_MAX;
  }

  // Drops the texts of replaced members from the object's stretch of out_.
  void compact(Frame& f) {
    std::string kept;
    kept.reserve(out_.size() - f.region - f.deadBytes);
    for (size_t i = f.firstSlot; i < slots_.size(); ++i) {
      Slot& s = slots_[i];
      if (s.dead) {
        s.length = 0;
        continue;
      }
      const size_t at = f.region + kept.size();
      kept.append(out_, s.offset, s.length);
      s.offset = at;
    }
    out_.resize(f.region);
    out_.append(kept);
    f.deadBytes = 0;
  }

  void closeObject() {
    Frame& f = frames_.back();
    std::vector<size_t> order;
    size_t total = 2;
    for (size_t i = f.firstSlot; i < slots_.size(); ++i) {
      const Slot& s = slots_[i];
      if (s.dead) continue;
      if (s.tooLong) return objectTooLong();
      order.push_back(i);
      total += s.length + s.name.size() + 4;
    }
    std::sort(order.begin(), order.end(),
              [this](size_t a, size_t b) { return slots_[a].name < slots_[b].name; });
    std::string text;
    text.reserve(total);
    text.push_back('{');
    for (size_t k = 0; k < order.size(); ++k) {
      const Slot& s = slots_[order[k]];
      if (k > 0) text.push_back(',');
      json::appendCanonicalString(s.name, text);
      text.push_back(':');
      text.append(out_, s.offset, s.length);
      if (text.size() > limit_) return objectTooLong();
    }
    text.push_back('}');
    if (text.size() > limit_) return objectTooLong();
    const char* end = f.members.end();
    popObject();
    out_.append(text);
    finished(end);
  }

  void popObject() {
    Frame& f = frames_.back();
    out_.resize(f.region);
    slots_.resize(f.firstSlot);
    names_.resize(f.firstName);
    if (f.index != nullptr) indexes_.pop_back();
    objectFrames_.pop_back();
    frames_.pop_back();
  }

  // The innermost open object is longer than the limit: it is dropped, and
  // so is everything up to the next enclosing object member, which is marked.
  void objectTooLong() {
    popObject();
    for (;;) {
      if (frames_.empty()) return fail(CanonicalStatus::kTooLong);
      Frame& parent = frames_.back();
      if (parent.object) {
        Slot& slot = slots_[parent.current];
        out_.resize(slot.offset);
        slot.length = 0;
        slot.tooLong = true;
        const char* end = r_.valueEnd(parent.memberValue);
        if (end == nullptr) return (void)malformed();
        parent.members.finishValue(end);
        return;
      }
      // An array holding a value that is too long is too long itself.
      out_.resize(parent.region);
      frames_.pop_back();
    }
  }

  const TextReader& r_;
  std::string& out_;
  const size_t limit_;
  CanonicalStatus status_ = CanonicalStatus::kOk;
  std::vector<Frame> frames_;
  std::vector<Slot> slots_;
  std::deque<std::string> names_;  // unescaped names; a deque keeps views valid
  std::deque<std::unordered_map<std::string_view, size_t>> indexes_;
  std::vector<size_t> objectFrames_;  // positions in frames_ of the open objects
  std::string scratch_;
};

}  // namespace

CanonicalStatus writeCanonicalText(const TextReader& reader, const char* v, std::string& out,
                                   size_t limit) {
  Writer writer(reader, out, limit);
  return writer.run(v);
}

}  // namespace vmfv::document
