// Throughput of the syntax check on a large feed.
//
// The feed is the file named by VMFV_BENCH_FEED, by default
// /tmp/vmfv-bench-100mb.json, made once with
//   python3 /work/shared/bench/gen_feed.py --mb 100 -o /tmp/vmfv-bench-100mb.json
// Run from a Release build:
//   VMFV_BENCH_FEED=/tmp/vmfv-bench-100mb.json build/bench/syntax_bench
// Two threads pay only when the second core is free: on a busy machine the
// wall times of the two-thread benchmarks say little.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "feedcheck/syntax_check.h"
#include "support/file_system.h"
#include "syntax/scanner.h"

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

// The grammar alone.
void BM_ScanWholeText(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  for (auto _ : state) {
    vmfv::syntax::IgnoreTokens q;
    benchmark::DoNotOptimize(vmfv::syntax::scan(feed, q, vmfv::syntax::Mode::kWholeText));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(feed.size()));
}
BENCHMARK(BM_ScanWholeText)->Unit(benchmark::kMillisecond);

// What the run does: grammar and number range, on two threads for a feed
// of kTwoThreadMinimum bytes or more. Wall time, and the CPU time of both.
void BM_CheckFeedSyntax(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  for (auto _ : state) {
    auto fault = vmfv::feedcheck::checkFeedSyntax(feed);
    if (fault) state.SkipWithError("the feed does not pass the check");
    benchmark::DoNotOptimize(fault);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(feed.size()));
}
BENCHMARK(BM_CheckFeedSyntax)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The same on one thread, whatever the size.
void BM_CheckFeedSyntaxOneThread(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  for (auto _ : state) {
    auto fault = vmfv::feedcheck::checkFeedSyntaxSplitAt(feed, 0);
    if (fault) state.SkipWithError("the feed does not pass the check");
    benchmark::DoNotOptimize(fault);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(feed.size()));
}
BENCHMARK(BM_CheckFeedSyntaxOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// On two threads whatever the size, split at the first line feed after the
// middle: compared with the one above on smaller feeds, it shows where
// kTwoThreadMinimum should lie.
void BM_CheckFeedSyntaxTwoThreads(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  const size_t lineFeed = feed.find('\n', feed.size() / 2);
  const size_t split = lineFeed == std::string::npos ? 0 : lineFeed + 1;
  for (auto _ : state) {
    auto fault = vmfv::feedcheck::checkFeedSyntaxSplitAt(feed, split);
    if (fault) state.SkipWithError("the feed does not pass the check");
    benchmark::DoNotOptimize(fault);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(feed.size()));
}
BENCHMARK(BM_CheckFeedSyntaxTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
