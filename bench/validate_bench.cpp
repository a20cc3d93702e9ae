// Throughput of document validation on large feeds: the run's validation
// step (compile, walk) and its parts: the walk by one walker or two, the
// schema's compilation.
//
// Inputs (made once with /work/shared/bench/gen_feed.py):
//   VMFV_BENCH_FEED          valid feed, default /tmp/vmfv-bench-100mb.json
//                              gen_feed.py --mb 100 -o /tmp/vmfv-bench-100mb.json
//   VMFV_BENCH_INVALID_FEED  feed with faults, default /tmp/vmfv-bench-100mb-invalid.json
//                              gen_feed.py --mb 100 --invalid-rate 0.01 -o ...
//   VMFV_BENCH_SCHEMA        schema, default /work/shared/bench/feed.schema.json
// Run from a Release build:
//   build/bench/validate_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/file_system.h"
#include "validation/compiler/compile.h"
#include "validation/formats/format_check.h"
#include "feedcheck/syntax_check.h"
#include "validation/document/text_reader.h"
#include "report/catalogue.h"
#include "uri/file_url.h"
#include "validation/sources/loader.h"
#include "validation/validator/validator.h"

namespace {

using namespace vmfv;

std::string pathFromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

const std::string& schemaPath() {
  static const std::string path = pathFromEnv("VMFV_BENCH_SCHEMA", "/work/shared/bench/feed.schema.json");
  return path;
}

const std::string& feedPath(bool valid) {
  static const std::string validPath = pathFromEnv("VMFV_BENCH_FEED", "/tmp/vmfv-bench-100mb.json");
  static const std::string invalidPath =
      pathFromEnv("VMFV_BENCH_INVALID_FEED", "/tmp/vmfv-bench-100mb-invalid.json");
  return valid ? validPath : invalidPath;
}

// Never used: every source here is a file.
class NoHttp : public sources::HttpClient {
 public:
  Result<sources::HttpResponse> get(const std::string&) override {
    return Status::failure("no network in benchmarks");
  }
};

struct Loaded {
  std::unique_ptr<compiler::CompiledSchema> schema;
  Bytes text;
  syntax::ElementMarks marks;
  std::string failure;
};

// The compiled schema, the mapped feed and its large arrays' marks, made
// once per feed.
const Loaded& loaded(bool valid) {
  static Loaded cache[2];
  Loaded& l = cache[valid ? 1 : 0];
  if (l.schema != nullptr || !l.failure.empty()) return l;
  formats::initFormats();
  NoHttp http;
  sources::SourceLoader loader(localFileSystem(), http, report::httpBadStatusText);
  auto schema = compiler::compileSchema(uri::fileUrlFromPath(schemaPath()), loader);
  if (!schema.ok()) {
    l.failure = schemaPath() + ": " + schema.message();
    return l;
  }
  auto text = localFileSystem().mapFile(feedPath(valid));
  if (!text.ok()) {
    l.failure = text.message();
    return l;
  }
  l.text = std::move(text.value());
  if (auto fault = feedcheck::checkFeedSyntax(l.text, &l.marks)) {
    l.failure = feedPath(valid) + ": " + fault->message;
    return l;
  }
  l.schema = std::move(schema.value());
  return l;
}

// The walk alone, over the mapped text already checked: by one walker, or
// with the second half of each large array on a second walker (`split`).
void walk(benchmark::State& state, bool valid, bool split) {
  const Loaded& l = loaded(valid);
  if (!l.failure.empty()) return state.SkipWithError(l.failure.c_str());
  size_t errors = 0;
  for (auto _ : state) {
    const validator::DocumentText document{l.text, feedPath(valid), true, split ? &l.marks : nullptr};
    std::unique_ptr<validator::Validation> v = validator::validateDocument(*l.schema, document);
    const report::ValidationResult& result = v->outcome().result;
    errors = result.errors().size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["errors"] = static_cast<double>(errors);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.text.size()));
}
void BM_WalkValidFeed(benchmark::State& state) { walk(state, true, false); }
void BM_WalkInvalidFeed(benchmark::State& state) { walk(state, false, false); }
void BM_WalkValidFeedTwoWalkers(benchmark::State& state) { walk(state, true, true); }
BENCHMARK(BM_WalkValidFeed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkInvalidFeed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkValidFeedTwoWalkers)->Unit(benchmark::kMillisecond)->UseRealTime();

// One object of n members, every one checked by properties,
// patternProperties and additionalProperties, each name given twice (the
// later value holds): the walk's time per member must not grow with n.
void BM_WideObject(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::string text = "{";
  for (size_t i = 0; i < n; ++i) {
    if (i != 0) text += ',';
    text += "\"m" + std::to_string(i / 2) + "\":" + (i % 2 == 0 ? "\"x\"" : std::to_string(i % 20));
  }
  text += "}";
  const std::string schemaFile = "/tmp/vmfv-bench-wide-object.schema.json";
  {
    std::FILE* f = std::fopen(schemaFile.c_str(), "w");
    if (f == nullptr) return state.SkipWithError("cannot write the schema");
    std::fputs(R"({"properties": {"m1": {"type": "integer"}}, "patternProperties": {"^m[0-9]*5$": {"minimum": 0}},
                  "additionalProperties": {"maximum": 10}})", f);
    std::fclose(f);
  }
  NoHttp http;
  sources::SourceLoader loader(localFileSystem(), http, report::httpBadStatusText);
  auto schema = compiler::compileSchema(uri::fileUrlFromPath(schemaFile), loader);
  if (!schema.ok()) return state.SkipWithError(schema.message().c_str());
  const Bytes bytes(text);
  size_t errors = 0;
  for (auto _ : state) {
    const validator::DocumentText document{bytes, "wide.json"};
    std::unique_ptr<validator::Validation> v = validator::validateDocument(*schema.value(), document);
    const report::ValidationResult& result = v->outcome().result;
    errors = result.errors().size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["errors"] = static_cast<double>(errors);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_WideObject)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compiling the schema, for scale.
void BM_CompileSchema(benchmark::State& state) {
  NoHttp http;
  sources::SourceLoader loader(localFileSystem(), http, report::httpBadStatusText);
  const std::string source = uri::fileUrlFromPath(schemaPath());
  for (auto _ : state) {
    auto schema = compiler::compileSchema(source, loader);
    if (!schema.ok()) return state.SkipWithError(schema.message().c_str());
    benchmark::DoNotOptimize(schema);
  }
}
BENCHMARK(BM_CompileSchema)->Unit(benchmark::kMicrosecond);

// What the run's validation step costs once the feed is checked: compile the
// schema and walk the mapped text, on the validator's own thread.
void validateWhole(benchmark::State& state, bool valid) {
  NoHttp http;
  const sources::SourceLoader loader(localFileSystem(), http, report::httpBadStatusText);
  const std::string schemaSource = uri::fileUrlFromPath(schemaPath());
  size_t errors = 0;
  for (auto _ : state) {
    // As the tool runs it: the text already checked, with its marks.
    const Loaded& l = loaded(valid);
    auto schema = compiler::compileSchema(schemaSource, loader);
    if (!schema.ok()) return state.SkipWithError(schema.message().c_str());
    const validator::DocumentText document{l.text, feedPath(valid), true, &l.marks};
    auto v = validator::validateDocument(*schema.value(), document);
    if (v->outcome().failed) return state.SkipWithError(v->outcome().failure.c_str());
    errors = v->outcome().result.errors().size();
    benchmark::DoNotOptimize(v);
  }
  state.counters["errors"] = static_cast<double>(errors);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(loaded(valid).text.size()));
}
void BM_ValidateValidFeed(benchmark::State& state) { validateWhole(state, true); }
void BM_ValidateInvalidFeed(benchmark::State& state) { validateWhole(state, false); }
BENCHMARK(BM_ValidateValidFeed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ValidateInvalidFeed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
