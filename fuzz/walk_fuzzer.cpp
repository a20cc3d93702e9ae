// Generates a schema/document pair from the input bytes and validates it with
// both the tree walker kept as the reference and the walk over the text; a
// report that differs (outside the known differences) aborts, after the pair
// has been cut down and printed.
//
// The generator reads up to about 2 KiB of choices; without -len_control=0
// libFuzzer spends its first hours on inputs of a few bytes, which make only
// the smallest pairs. Inputs that are slow under the sanitizers (documents
// 10000 levels deep, arrays of megabytes) need a generous -timeout.
//   build-fuzz/fuzz/walk_fuzzer -max_len=4096 -len_control=0 -timeout=120 -fork=2 CORPUS_DIR fuzz/corpus/walk
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "validator/differential/compare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmfv::differential;
  Entropy choices(data, size);
  const Pair pair = generatePair(choices);
  const Reports reports = runBoth(pair);
  if (reports.reference == reports.walk || knownDifference(pair, reports)) return 0;
  std::fprintf(stderr, "walk_fuzzer: the reports differ\n%s", describe(pair, reports).c_str());
  const Pair small = shrink(pair, reportsDiffer);
  std::fprintf(stderr, "walk_fuzzer: cut down to\n%s", describe(small, runBoth(small)).c_str());
  std::abort();
}
