// Large blocks of memory straight from the system, in 2 MiB pages where the
// system allows it: a block of hundreds of MB that is written once (a decoded
// tree) costs more in 4 KiB page faults than in the work of filling it.
//
//   platform::LargeBlock block = platform::allocateLargeBlock(bytes);
//   if (block.base == nullptr) ... malloc it is ...
//   platform::releaseLargeBlock(block);
#pragma once

#include <cstddef>

namespace vmfv::platform {

struct LargeBlock {
  void* base = nullptr;
  size_t size = 0;  // at least the size asked for
};

// A block of at least `bytes`, zero-filled as it is touched; base is null
// when the system gives none this way (the caller then takes the memory
// from malloc).
LargeBlock allocateLargeBlock(size_t bytes);

// Gives back a block that allocateLargeBlock made.
void releaseLargeBlock(const LargeBlock& block);

}  // namespace vmfv::platform
