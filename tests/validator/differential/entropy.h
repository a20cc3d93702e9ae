// The source of every choice the generator makes: a run of bytes, read front
// to back. libFuzzer steers the generator by mutating these bytes; the tests
// feed it bytes from seeded generators. When the bytes run out every answer
// is 0 or false, which the generator reads as "the simplest choice", so any
// input, even an empty one, yields a small finished case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmfv::differential {

class Entropy {
 public:
  Entropy(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit Entropy(const std::vector<uint8_t>& bytes) : Entropy(bytes.data(), bytes.size()) {}

  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // 0 .. n-1.
  uint32_t below(uint32_t n) {
    if (n <= 1) return 0;
    uint32_t v = byte();
    if (n > 256) v = v << 8 | byte();
    return v % n;
  }
  // True with about `percent` chance on uniform bytes; false when exhausted.
  bool chance(unsigned percent) { return byte() >= 256 - percent * 256 / 100; }
  // An element of a non-empty array.
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
  bool exhausted() const { return pos_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace vmfv::differential
