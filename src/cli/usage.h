// The banner and the usage text.
//
// The banner names the tool, its version and the schema address a run uses
// when no local schema is given; the usage text wraps it with the option list
// and two examples. The option list is the parser's own and goes to standard
// error; every other line goes to standard output.
//
//   FlagSet flags(console);
//   ... define the options ...
//   flags.setUsage([&] { printUsage(console, flags); });
#pragma once

#include <string>

#include "cli/console.h"
#include "cli/options.h"

namespace vmfv::cli {

// The four banner lines, each ending in '\n'.
std::string bannerText();

// Writes the banner to standard output in one piece.
void printBanner(Console& console);

// Writes, in order and each piece at once: the banner and the lines up to
// "Flags:" (standard output), the option list (standard error, through
// flags.printOptionList()), then the examples (standard output).
void printUsage(Console& console, const FlagSet& flags);

}  // namespace vmfv::cli
