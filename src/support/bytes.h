// Bytes of a file or a response body, owned either as a string or as a
// read-only mapping of the file.
//
// Large feeds are mapped rather than read: reading 100 MB into a fresh buffer
// costs a zero-fill, a kernel copy and a page fault for every page, several
// times the work of scanning it. A mapping is valid until the Bytes goes.
//
//   Result<Bytes> feed = fs.mapFile(path);
//   std::string_view text = feed.value().view();
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vmfv {

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string text) : owned_(std::move(text)) {}
  // Takes over a mapping made with mmap (unmapped on destruction).
  static Bytes adoptMapping(const char* data, size_t size) {
    Bytes b;
    b.mapped_ = data;
    b.mappedSize_ = size;
    return b;
  }

  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  Bytes& operator=(Bytes&& other) noexcept;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { release(); }

  // The bytes; moving the Bytes may move a short owned text, so take views
  // only after it has reached its final place.
  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(mapped_, mappedSize_) : std::string_view(owned_);
  }
  size_t size() const { return view().size(); }

 private:
  void release();
  std::string owned_;
  const char* mapped_ = nullptr;
  size_t mappedSize_ = 0;
};

}  // namespace vmfv
