// Throughput of the validator's JSON decoder and of the value helpers.
//
// The feed is the file named by VMFV_BENCH_FEED, by default
// /tmp/vmfv-bench-100mb.json, made once with
//   python3 /work/shared/bench/gen_feed.py --mb 100 -o /tmp/vmfv-bench-100mb.json
// Run from a Release build:
//   VMFV_BENCH_FEED=/tmp/vmfv-bench-100mb.json build/bench/json_bench
//
// BM_Decode also reports the memory that one decoded tree holds: resident
// memory after decoding minus before, with the feed's own bytes already
// resident (tree_MB), next to the size of the feed (feed_MB).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/file_system.h"
#include "validation/json/canonical.h"
#include "validation/json/decimal.h"
#include "validation/json/value.h"

namespace {

const std::string& benchFeed(benchmark::State& state) {
  static const std::string* feed = [] {
    const char* path = std::getenv("VMFV_BENCH_FEED");
    auto text = vmfv::localFileSystem().readFile(path != nullptr ? path : "/tmp/vmfv-bench-100mb.json");
    return text.ok() ? new std::string(std::move(text).value()) : new std::string();
  }();
  if (feed->empty()) state.SkipWithError("no feed: set VMFV_BENCH_FEED or generate /tmp/vmfv-bench-100mb.json");
  return *feed;
}

// Resident bytes of the process, or 0 where /proc is not there.
double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return static_cast<double>(resident) * 4096.0 / 1e6;
}

void BM_Decode(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  double treeMB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string bytes = feed;  // decode() takes the text over
    const double before = residentMB();
    state.ResumeTiming();
    auto doc = vmfv::json::decode(std::move(bytes));
    state.PauseTiming();
    if (!doc.ok()) state.SkipWithError(doc.message().c_str());
    // The text moved into the document: what grew is the tree.
    treeMB = residentMB() - before;
    benchmark::DoNotOptimize(doc);
    doc = vmfv::Status::failure("");  // free outside the timing
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(feed.size()));
  state.counters["feed_MB"] = static_cast<double>(feed.size()) / 1e6;
  state.counters["tree_MB"] = treeMB;
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_CanonicalJsonText(benchmark::State& state) {
  const std::string& feed = benchFeed(state);
  auto doc = vmfv::json::decode(feed);
  if (!doc.ok()) {
    state.SkipWithError(doc.message().c_str());
    return;
  }
  for (auto _ : state) {
    auto text = vmfv::json::canonicalJsonText(doc.value()->root());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(feed.size()));
}
BENCHMARK(BM_CanonicalJsonText)->Unit(benchmark::kMillisecond);

// What a multipleOf check of a price costs: parse the number, divide.
void BM_PriceIsMultipleOfCent(benchmark::State& state) {
  const vmfv::json::Decimal cent = vmfv::json::Decimal::parse("0.01");
  const char* prices[] = {"3.49", "15.99", "0.29", "300", "1.005", "12.5e1"};
  size_t i = 0;
  for (auto _ : state) {
    const bool ok = vmfv::json::Decimal::parse(prices[i++ % 6]).isMultipleOf(cent);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_PriceIsMultipleOfCent);

void BM_CompareWithBound(benchmark::State& state) {
  const vmfv::json::Decimal bound = vmfv::json::Decimal::parse("10000");
  const char* values[] = {"7045", "1e5", "9999.999", "-3", "12345678901234567890"};
  size_t i = 0;
  for (auto _ : state) {
    const int c = vmfv::json::Decimal::parse(values[i++ % 5]).compare(bound);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CompareWithBound);

}  // namespace

BENCHMARK_MAIN();
