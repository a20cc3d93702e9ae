#include <sys/mman.h>

#include <cstdint>

#include "support/platform/large_pages.h"

namespace vmfv::platform {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

LargeBlock allocateLargeBlock(size_t bytes) {
  const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return {};
  // Trim to a 2 MiB boundary so that every page can be a huge one.
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t tail = aligned + size;
  const uintptr_t rawEnd = start + size + kHugePage;
  if (rawEnd > tail) munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
  void* base = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(base, size, MADV_HUGEPAGE);  // Linux; elsewhere the pages stay small
#endif
  return {base, size};
}

void releaseLargeBlock(const LargeBlock& block) {
  if (block.base != nullptr) munmap(block.base, block.size);
}

}  // namespace vmfv::platform
