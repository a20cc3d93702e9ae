// Throughput of the re-indenter on a large feed (bytes of input per second):
// the copy streamed piece by piece into a sink, as a run streams it into the
// output file, with and without the file.
//
// The feed is the file named by VMFV_BENCH_FEED, by default
// /tmp/vmfv-bench-100mb.json, made once with
//   python3 /work/shared/bench/gen_feed.py --mb 100 -o /tmp/vmfv-bench-100mb.json
// Run from a Release build:
//   VMFV_BENCH_FEED=/tmp/vmfv-bench-100mb.json build/bench/reindent_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "feedcheck/formatted_copy.h"
#include "support/file_system.h"

namespace {

const vmfv::Bytes& benchFeed(benchmark::State& state) {
  static const vmfv::Bytes* feed = [] {
    const char* path = std::getenv("VMFV_BENCH_FEED");
    auto text = vmfv::localFileSystem().mapFile(path != nullptr ? path : "/tmp/vmfv-bench-100mb.json");
    return text.ok() ? new vmfv::Bytes(std::move(text).value()) : new vmfv::Bytes();
  }();
  if (feed->size() == 0) state.SkipWithError("no feed: set VMFV_BENCH_FEED or generate /tmp/vmfv-bench-100mb.json");
  return *feed;
}

// The re-indenter's own work: the pieces are only counted.
void BM_ReindentToSink(benchmark::State& state) {
  const vmfv::Bytes& feed = benchFeed(state);
  size_t copySize = 0;
  for (auto _ : state) {
    copySize = 0;
    const vmfv::Status made = vmfv::feedcheck::reindentTo(feed.view(), [&](std::string_view piece) {
      copySize += piece.size();
      benchmark::DoNotOptimize(piece.data());
      return vmfv::Status();
    });
    if (!made.ok()) return state.SkipWithError(made.message().c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(feed.size()));
  state.counters["copy_bytes"] = static_cast<double>(copySize);
}
BENCHMARK(BM_ReindentToSink)->Unit(benchmark::kMillisecond);

// As a run writes it: into a new file that replaces the output (flushed to
// disk before the rename, so the disk's speed is part of the figure).
void BM_WriteFormattedCopy(benchmark::State& state) {
  const vmfv::Bytes& feed = benchFeed(state);
  const char* path = std::getenv("VMFV_BENCH_FEED");
  const std::string feedPath = path != nullptr ? path : "/tmp/vmfv-bench-100mb.json";
  const std::string out = "/tmp/vmfv-bench-copy.json";
  for (auto _ : state) {
    // The copy takes the feed's bytes over (and lets them go before the
    // rename): each round maps the feed anew.
    auto mapped = vmfv::localFileSystem().mapFile(feedPath);
    if (!mapped.ok()) return state.SkipWithError(mapped.message().c_str());
    const auto written =
        vmfv::feedcheck::writeFormattedCopy(vmfv::localFileSystem(), out, std::move(mapped).value());
    if (written.step != vmfv::feedcheck::WriteStep::kDone) return state.SkipWithError(written.message.c_str());
  }
  std::remove(out.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(feed.size()));
}
BENCHMARK(BM_WriteFormattedCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
