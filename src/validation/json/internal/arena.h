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
#include <new>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
#if defined(__linux__)
    // Large chunks are mapped in 2 MiB pages where the system allows it: the
    // tree of a big feed is hundreds of MB written once, and taking it in
    // 4 KiB page faults costs more than building it.
    if (bytes >= kHugePage * 2) {
      const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
      void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
      if (raw != MAP_FAILED) {
        // Trim to a 2 MiB boundary so that every page can be a huge one.
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
        if (aligned > start) munmap(raw, aligned - start);
        const uintptr_t tail = aligned + size;
        const uintptr_t rawEnd = start + size + kHugePage;
        if (rawEnd > tail) munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
        void* base = reinterpret_cast<void*>(aligned);
        madvise(base, size, MADV_HUGEPAGE);
        chunks_.push_back(Chunk{base, size, true});
        return base;
      }
    }
#endif
    void* chunk = std::malloc(bytes);
    if (chunk == nullptr) throw std::bad_alloc();
    chunks_.push_back(Chunk{chunk, bytes, false});
    return chunk;
  }

  static void releaseChunk(const Chunk& chunk) {
#if defined(__linux__)
    if (chunk.mapped) {
      munmap(chunk.base, chunk.size);
      return;
    }
#endif
    std::free(chunk.base);
  }

  static constexpr size_t kHugePage = size_t{2} << 20;

  std::vector<Chunk> chunks_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  size_t nextChunk_ = kMinChunk;
};

}  // namespace vmfv::json
