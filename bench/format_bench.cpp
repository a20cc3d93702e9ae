// Cost of one format check on a typical value, per format, and of one
// pattern search on the kind of short value schemas constrain (ns per check).
// Run from a Release build:
//   build/bench/format_bench
// Instruction counts per search are steadier than time on a shared machine:
// run one case under valgrind --tool=callgrind with
// --toggle-collect='vmfv::formats::Regex::search*' and divide by the calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "validation/formats/format_check.h"
#include "validation/formats/regex.h"

namespace {

using vmfv::formats::Format;

void checkFormatBench(benchmark::State& state, Format format, std::string_view text) {
  vmfv::formats::initFormats();
  if (!vmfv::formats::checkString(format, text)) state.SkipWithError("the sample does not pass");
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(vmfv::formats::checkString(format, text));
  }
}

BENCHMARK_CAPTURE(checkFormatBench, date, Format::kDate, "2024-05-01");
BENCHMARK_CAPTURE(checkFormatBench, time, Format::kTime, "10:00:00.250+02:00");
BENCHMARK_CAPTURE(checkFormatBench, date_time, Format::kDateTime, "2024-05-01T10:00:00.250Z");
BENCHMARK_CAPTURE(checkFormatBench, email, Format::kEmail, "editor.desk@velmora-feeds.example.com");
BENCHMARK_CAPTURE(checkFormatBench, email_name_addr, Format::kEmail,
                  "Editorial Desk (VOD) <editor.desk@velmora-feeds.example.com>");
BENCHMARK_CAPTURE(checkFormatBench, hostname, Format::kHostname, "cdn-01.eu-west.velmora.example");
BENCHMARK_CAPTURE(checkFormatBench, ipv4, Format::kIpv4, "192.0.2.147");
BENCHMARK_CAPTURE(checkFormatBench, ipv6, Format::kIpv6, "2001:db8:85a3::8a2e:370:7334");
BENCHMARK_CAPTURE(checkFormatBench, uri, Format::kUri,
                  "https://cdn.velmora.example/vod/series/42/episode-7/master.m3u8?token=abc");
BENCHMARK_CAPTURE(checkFormatBench, uri_reference, Format::kUriReference,
                  "../posters/episode-7.jpg#large");
BENCHMARK_CAPTURE(checkFormatBench, uri_template, Format::kUriTemplate,
                  "https://api.velmora.example/items/{id}/assets/{kind}");
BENCHMARK_CAPTURE(checkFormatBench, uuid, Format::kUuid, "123e4567-e89b-12d3-a456-426614174000");
BENCHMARK_CAPTURE(checkFormatBench, regex, Format::kRegex, "^[A-Z]{2}-\\d{4,6}$");
BENCHMARK_CAPTURE(checkFormatBench, json_pointer, Format::kJsonPointer, "/items/0/assets/poster~1large");
BENCHMARK_CAPTURE(checkFormatBench, relative_json_pointer, Format::kRelativeJsonPointer, "1/assets/0");

void searchBench(benchmark::State& state, std::string_view pattern, std::string_view text,
                 bool matches = true) {
  vmfv::Result<std::unique_ptr<vmfv::formats::Regex>> regex = vmfv::formats::Regex::compile(pattern);
  if (!regex.ok()) {
    state.SkipWithError("the pattern does not compile");
    return;
  }
  if (regex.value()->search(text) != matches) state.SkipWithError("the sample gives the wrong answer");
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(regex.value()->search(text));
  }
}

// Patterns and values as the feed schema has them.
BENCHMARK_CAPTURE(searchBench, id_prefixes, "^(mv|sr|ep|cl)-[0-9]{8}$", "ep-00012345");
BENCHMARK_CAPTURE(searchBench, language, "^[a-z]{2,3}(-[A-Z]{2})?$", "en-GB");
BENCHMARK_CAPTURE(searchBench, region, "^([A-Z]{2}|WORLD)$", "WORLD");
BENCHMARK_CAPTURE(searchBench, slug, "^[a-z0-9][a-z0-9-]*$", "drama-series-2024");
BENCHMARK_CAPTURE(searchBench, https_prefix, "^https://",
                  "https://cdn.velmora.example/vod/series/42/episode-7/master.m3u8");
BENCHMARK_CAPTURE(searchBench, phone, "^\\+[0-9 ]{6,20}$", "+44 20 7946 0958");
BENCHMARK_CAPTURE(searchBench, person, "^p-[0-9]{7}$", "p-0012345");
BENCHMARK_CAPTURE(searchBench, aspect, "^[1-9][0-9]?:[1-9][0-9]?$", "16:9");
BENCHMARK_CAPTURE(searchBench, uuid,
                  "^[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}$",
                  "123e4567-e89b-12d3-a456-426614174000");
// A value that fails at its first byte, and a pattern outside the simple
// subset (a Unicode class), for comparison.
BENCHMARK_CAPTURE(searchBench, early_mismatch, "^(mv|sr|ep|cl)-[0-9]{8}$", "xx-00012345", false);
BENCHMARK_CAPTURE(searchBench, unicode_class, "^\\pL+$", "Velmora");

}  // namespace

BENCHMARK_MAIN();
