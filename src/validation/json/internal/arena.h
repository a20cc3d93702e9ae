// The memory of a Document. Include "validation/json/value.h" instead of
// this file; only the decoder and the Document itself allocate here.
//
// A bump allocator over a few large chunks: a decoded tree is millions of
// small blocks that all die together, so they are never freed one by one and
// the whole tree goes with the chunks, with no walk over its values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "support/out_of_memory.h"
#include "support/platform/large_pages.h"
#include "validation/json/value.h"

namespace vmfv::json {

struct Document::Arena {
  // Values and members hold pointers and 32-bit sizes; 8 suits both.
  static constexpr size_t kAlign = 8;
  static constexpr size_t kMinChunk = 4096;
  static constexpr size_t kMaxChunk = size_t{64} << 20;

  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (const Chunk& chunk : chunks_) releaseChunk(chunk);
  }

  // The next chunk is made about this large. Fresh chunks come from the
  // system untouched, so a generous size costs address space, not memory.
  void sizeNextChunk(size_t bytes) { nextChunk_ = std::max(bytes, kMinChunk); }

  // `bytes` of storage aligned to kAlign, valid for the arena's life.
  void* allocate(size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<size_t>(end_ - cursor_) < bytes) return allocateSlow(bytes);
    void* p = cursor_;
    cursor_ += bytes;
    return p;
  }

  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(allocate(text.size()));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

 private:
  struct Chunk {
    void* base;
    size_t size;
    bool mapped;
  };

  [[gnu::noinline]] void* allocateSlow(size_t bytes) {
    // A block larger than a quarter chunk gets a chunk of its own, so that
    // the space left in the current chunk is not given up for it.
    if (bytes > nextChunk_ / 4) return newChunk(bytes);
    const size_t size = nextChunk_;
    char* chunk = static_cast<char*>(newChunk(size));
    cursor_ = chunk + bytes;
    end_ = chunk + size;
    // Grow geometrically, so a big tree needs few chunks, but not beyond
    // kMaxChunk unless the first chunk was sized larger from the text.
    nextChunk_ = std::max(nextChunk_, std::min(nextChunk_ * 2, kMaxChunk));
    return chunk;
  }

  void* newChunk(size_t bytes) {
    // Large chunks come from the system in large pages where it allows:
    // the tree of a big feed is hundreds of MB written once.
    if (bytes >= kLargeChunk) {
      const platform::LargeBlock block = platform::allocateLargeBlock(bytes);
      if (block.base != nullptr) {
        chunks_.push_back(Chunk{block.base, block.size, true});
        return block.base;
      }
    }
    void* chunk = std::malloc(bytes);
    if (chunk == nullptr) outOfMemory();
    chunks_.push_back(Chunk{chunk, bytes, false});
    return chunk;
  }

  static void releaseChunk(const Chunk& chunk) {
    if (chunk.mapped) {
      platform::releaseLargeBlock(platform::LargeBlock{chunk.base, chunk.size});
      return;
    }
    std::free(chunk.base);
  }

  static constexpr size_t kLargeChunk = size_t{4} << 20;

  std::vector<Chunk> chunks_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t nextChunk_ = kMinChunk;
};

}  // namespace vmfv::json
