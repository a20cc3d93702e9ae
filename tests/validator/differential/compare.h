// Runs one schema/document pair through the tree walker kept as the
// reference and through the validator's walk over the text, and says whether
// the two reports may differ.
//
//   Reports r = runBoth(pair);
//   if (r.reference != r.walk && !knownDifference(pair, r)) report(describe(pair, r));
#pragma once

#include <string>

#include "validation/validator/validator.h"
#include "validator/differential/generator.h"

namespace vmfv::differential {

struct Reports {
  std::string reference;  // the tree walker's whole report
  std::string walk;       // the validator's whole report
};

Reports runBoth(const Pair& pair);
Reports runBoth(const std::string& schema, const std::string& document, const std::string* other = nullptr);

// The number of violations a report lists (0 for any other report).
size_t violationCount(const std::string& report);

// The validator's report alone, under `ceilings`, as the tool runs it.
std::string runWalk(const Pair& pair, const validator::Ceilings& ceilings);
std::string runWalk(const std::string& schema, const std::string& document, const validator::Ceilings& ceilings);

// What a run that lists at most `limit` violations must print, given the
// whole report of the same run without a limit: the same report when it
// lists no more, else the first `limit` lines under the header that says
// more exist.
std::string firstEntries(const std::string& wholeReport, size_t limit);

// True where the two reports may differ by design (see the list in
// compare.cpp); such pairs say nothing about the walk.
bool knownDifference(const Pair& pair, const Reports& reports);

// Both files and both reports, for a failure message.
std::string describe(const Pair& pair, const Reports& reports);

// Cuts the pair down while `differs` holds for it: members, elements and
// whole containers are dropped or replaced by one of their children, and
// scalars by simpler ones, until no single such step keeps the difference.
// At most `attempts` candidate pairs are tried.
Pair shrink(Pair pair, bool (*differs)(const Pair&), size_t attempts = 4000);

// The default predicate for shrink: the reports differ outside the known
// differences.
bool reportsDiffer(const Pair& pair);

}  // namespace vmfv::differential
