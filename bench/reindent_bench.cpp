// Throughput of the re-indenter on a large feed (bytes of input per second).
//
// The feed is the file named by VMFV_BENCH_FEED, by default
// /tmp/vmfv-bench-100mb.json, made once with
//   python3 /work/shared/bench/gen_feed.py --mb 100 -o /tmp/vmfv-bench-100mb.json
// Run from a Release build:
//   VMFV_BENCH_FEED=/tmp/vmfv-bench-100mb.json build/bench/reindent_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "feedcheck/formatted_copy.h"
#include "support/file_system.h"

namespace {

const std::string& benchFeed(benchmark::State& state) {
  static const std::string* feed = [] {
    const char* path = std::getenv("VMFV_BENCH_FEED");
    auto text =
        vmfv::localFileSystem().readFile(path != nullptr ? path : "/tmp/vmfv-bench-100mb.json");
    return text.ok() ? new std::string(std::move(text).value()) : new std::string();
  }();
  if (feed->empty())
    state.SkipWithError("no feed: set VMFV_BENCH_FEED or generate /tmp/vmfv-bench-100mb.json");
  return *feed;
}

void reindentLoop(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  size_t copySize = 0;
  for (auto _ : state) {
    auto copy = vmfv::feedcheck::reindent(feed);
    if (!copy.ok()) {
      state.SkipWithError("the feed does not re-indent");
      break;
    }
    copySize = copy.value().size();
    benchmark::DoNotOptimize(copy.value().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(feed.size()));
  state.counters["copy_bytes"] = static_cast<double>(copySize);
}

// As a run sees it: the copy's buffer is fresh memory from the system every
// time, so the figure includes the kernel's first-touch page faults, which on
// a virtual machine can cost more than the re-indenting itself.
void BM_Reindent(benchmark::State& state) { reindentLoop(state); }
BENCHMARK(BM_Reindent)->Unit(benchmark::kMillisecond);

// The re-indenter's own work: glibc is told to keep freed memory, so from the
// second iteration on the buffer lands on pages already mapped.
void BM_ReindentWarmMemory(benchmark::State& state) {
#if defined(__GLIBC__)
  // No mmap for large blocks, no trimming of the heap's top.
  if (mallopt(M_MMAP_MAX, 0) != 1 || mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1) {
    state.SkipWithError("mallopt refused");
    return;
  }
  {
    // Warm-up outside the timed loop.
    auto warm = vmfv::feedcheck::reindent(benchFeed(state));
    benchmark::DoNotOptimize(warm.ok());
  }
#else
  state.SkipWithError("needs glibc's mallopt");
#endif
  reindentLoop(state);
}
BENCHMARK(BM_ReindentWarmMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
