// The command-line option parser.
//
// Options are named words after one or two dashes ("-feed x", "--feed=x");
// text options take the next argument as their value whatever it looks like,
// the boolean option takes no following argument; the first argument that is
// not an option, or "--", ends the options and everything after it is
// ignored. "-h" and "-help" ask for the usage text.
//
// The parser never ends the process: it reports what the caller must do, so
// that tests can drive it and main() alone decides when the process ends.
//
//   Options options;
//   FlagSet flags(console);
//   flags.defineText("feed", &options.feed, "Path to the JSON feed file to validate");
//   flags.setUsage([&] { printUsage(console, flags); });
//   ParseOutcome outcome = flags.parse(args);
//   if (outcome != ParseOutcome::kContinue) return exitStatus(outcome);
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"

namespace vmfv::cli {

enum class ParseOutcome {
  kContinue,  // well-formed, no help request: the run goes on
  kHelp,      // help request: the usage text has been printed; exit status 0
  kError,     // malformed: the message and the usage text have been printed; exit status 2
};

// The exit status for an outcome that ends the process; 0 for kContinue.
int exitStatus(ParseOutcome outcome);

class FlagSet {
 public:
  explicit FlagSet(Console& console);

  // Both kinds start empty / false and are shown without a default in the
  // option list. `value` must outlive the FlagSet; names are case-sensitive.
  void defineText(std::string name, std::string* value, std::string help);
  void defineBool(std::string name, bool* value, std::string help);

  // The routine run after every error message and for a help request. Until
  // one is set, the option list alone is printed.
  void setUsage(std::function<void()> usage);

  // Reads the arguments that follow the program's name and stores the values
  // of the options given (the last one wins when an option repeats). On the
  // first malformed argument writes one line to standard error:
  //   bad flag syntax: ARG
  //   flag provided but not defined: -NAME
  //   invalid boolean value "VALUE" for -NAME: parse error   (VALUE quoted and escaped)
  //   flag needs an argument: -NAME
  // then runs the usage routine and returns kError; nothing after that
  // argument is read. For -h/-help (any value attached) runs the usage
  // routine and returns kHelp.
  ParseOutcome parse(std::span<const std::string> args);

  // Two lines per option, sorted by name bytes, one write to standard error:
  //   "  -NAME string\n    \tHELP\n" (text) or "  -NAME\n    \tHELP\n" (boolean).
  void printOptionList() const;

 private:
  struct Option {
    std::string name;
    std::string help;
    std::string* text = nullptr;  // set for a text option
    bool* boolean = nullptr;      // set for a boolean option
  };

  const Option* find(std::string_view name) const;
  ParseOutcome fail(std::string message);

  Console& console_;
  std::vector<Option> options_;
  std::function<void()> usage_;
};

}  // namespace vmfv::cli
