// Where the tests find the source tree and the built tool.
//
// The two paths are compiled into one small file of this library alone, not
// into every test: a path on a compiler's command line makes each object
// that carries it differ between two clones of the repository, and a
// compiler cache could then reuse none of them.
//
//   std::ifstream in(testrun::sourceDir() + "/README.md");
//   RunResult r = runBinary(testrun::toolBinary(), {"-feed", "feed.json"}, dir, captureDir);
#pragma once

#include <string>

namespace vmfv::testrun {

// The root of the source tree the tests were built from, without a
// trailing separator.
std::string sourceDir();

// The path of the built tool (vmfeedvalidator, or vmfeedvalidator.exe).
std::string toolBinary();

}  // namespace vmfv::testrun
