// The command-line option parser.
//
// Options are named words after one or two dashes ("-feed x", "--feed=x");
// text and number options take the next argument as their value whatever it
// looks like, boolean options take no following argument; the first argument
// that is not an option, or "--", ends the options and everything after it
// is ignored. "-h" and "-help" ask for the usage text.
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

#include <cstdint>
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
  // Messages and the option list go to `console`, which keeps a failed
  // write if anyone is to know of it (CheckedConsole).
  explicit FlagSet(Console& console);

  // Both kinds start empty / false and are shown without a default in the
  // option list. `value` must outlive the FlagSet; names are case-sensitive.
  void defineText(std::string name, std::string* value, std::string help);
  void defineBool(std::string name, bool* value, std::string help);
  // A whole number in decimal, with an optional sign; shown with the type
  // word "int". Starts at 0, not shown as a default. A value that is not
  // such a number, or lies outside minimum..INT64_MAX, is an error.
  void defineInt(std::string name, int64_t* value, std::string help, int64_t minimum = INT64_MIN);
  // A text option whose value is one of `choices` (or empty, which leaves
  // `initial`); starts as `initial`, shown in the list as (default "initial").
  void defineChoice(std::string name, std::string* value, std::vector<std::string> choices,
                    std::string initial, std::string help);

  // The routine run after every error message and for a help request. Until
  // one is set, the option list alone is printed.
  void setUsage(std::function<void()> usage);

  // Reads the arguments that follow the program's name and stores the values
  // of the options given (the last one wins when an option repeats). On the
  // first malformed argument writes one line to standard error:
  //   bad flag syntax: ARG
  //   flag provided but not defined: -NAME
  //   invalid boolean value "VALUE" for -NAME: parse error   (VALUE quoted and escaped)
  //   invalid value "VALUE" for flag -NAME: parse error          (a number option)
  //   invalid value "VALUE" for flag -NAME: value out of range   (a number option)
  //   invalid value "VALUE" for flag -NAME: must be one of A, B, C  (a choice)
  //   flag needs an argument: -NAME
  // then runs the usage routine and returns kError; nothing after that
  // argument is read. For -h/-help (any value attached) runs the usage
  // routine and returns kHelp.
  ParseOutcome parse(std::span<const std::string> args);

  // Two lines per option, sorted by name bytes, one write to standard error:
  //   "  -NAME string\n    \tHELP\n" (text), "  -NAME int\n    \tHELP\n" (number),
  //   "  -NAME\n    \tHELP\n" (boolean); a choice's help ends in ' (default "initial")'.
  void printOptionList() const;

 private:
  struct Option {
    std::string name;
    std::string help;
    std::string* text = nullptr;      // set for a text option and a choice
    bool* boolean = nullptr;          // set for a boolean option
    int64_t* number = nullptr;        // set for a number option
    int64_t minimum = INT64_MIN;      // a number option's least value
    std::vector<std::string> choices;  // a choice's values; empty for a free text
    std::string initial;              // a choice's value when not given
  };

  const Option* find(std::string_view name) const;
  ParseOutcome fail(std::string message);
  // Stores a text, number or choice value; false (after the error) when the
  // value does not fit the option.
  bool setValue(const Option& option, std::string_view value, ParseOutcome& outcome);

  Console& console_;
  std::vector<Option> options_;
  std::function<void()> usage_;
};

}  // namespace vmfv::cli
