// Cost of one format check on a typical value, per format (ns per check).
// Run from a Release build:
//   build/bench/format_bench
#include <benchmark/benchmark.h>

#include <string_view>

#include "validation/formats/format_check.h"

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

}  // namespace

BENCHMARK_MAIN();
