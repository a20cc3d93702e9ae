// The fuzz targets' check: a difference is a crash, so that the fuzzer keeps
// the input and the replay test fails on it.
#pragma once

#include <cstdlib>

inline void require(bool condition) {
  if (!condition) std::abort();
}
