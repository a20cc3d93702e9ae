// Costs of the report path: rendering a description, building a reported
// field, recording violations (done inside anyOf/oneOf branches that are often
// dropped) and formatting a whole report.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "report/report.h"

namespace vmfv::report {
namespace {

void BM_RenderCatalogueTemplate(benchmark::State& state) {
  Details details;
  details.add("expected", "number");
  details.add("given", "string");
  // The kindTemplate() call sits inside the loop, so its cost is timed along with the rendering.
  for (auto _ : state) benchmark::DoNotOptimize(renderDescription(kindTemplate(Kind::kType), details));
}
BENCHMARK(BM_RenderCatalogueTemplate);

void BM_ReportedField(benchmark::State& state) {
  // Each node is built from the one before it, and a deque's emplace_back leaves references to
  // earlier nodes valid.
  std::deque<FieldPath> nodes(1);
  // An argument of 4 gives the chain "member", 1, "member", 3 below the first node.
  for (int64_t i = 0; i < state.range(0); ++i) {
    if (i % 2 == 0) {
      nodes.emplace_back(nodes.back(), "member");
    } else {
      nodes.emplace_back(nodes.back(), static_cast<uint64_t>(i));
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(nodes.back().reported());
}
BENCHMARK(BM_ReportedField)->Arg(4)->Arg(64)->Arg(10000);

void BM_RecordAndDropViolations(benchmark::State& state) {
  FieldPath root;
  FieldPath items(root, "items"), element(items, uint64_t{3}), price(element, "price");
  Details details;
  details.add("min", int64_t{0});
  for (auto _ : state) {
    // A fresh result each round keeps violations from piling up across iterations, and puts its
    // construction and destruction inside the timing.
    ValidationResult branch;
    for (int i = 0; i < 8; ++i) addViolation(branch, Kind::kMinLength, price, details);
    benchmark::DoNotOptimize(branch.errors().data());
  }
}
BENCHMARK(BM_RecordAndDropViolations);

void BM_FormatReport(benchmark::State& state) {
  FieldPath root;
  std::deque<FieldPath> paths;
  Outcome outcome;
  Details details;
  details.add("property", "title");
  for (int64_t i = 0; i < state.range(0); ++i) {
    // Every path hangs directly off the root, so the argument sets the number of violations, not
    // their depth. Filling happens before the loop, so only formatReport() is timed.
    paths.emplace_back(root, "member");
    addViolation(outcome.result, Kind::kRequired, paths.back(), details);
  }
  for (auto _ : state) benchmark::DoNotOptimize(formatReport(outcome));
}
BENCHMARK(BM_FormatReport)->Arg(10)->Arg(1000);

}  // namespace
}  // namespace vmfv::report

BENCHMARK_MAIN();
