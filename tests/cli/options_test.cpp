/*
 * Drives a FlagSet through whole command lines and checks what a caller can observe: the outcome
 * of the parse, the exact bytes on each stream, the order of the writes and the variables bound to
 * the options. Most tests walk a table, building a fresh RecordingConsole and a fresh set of
 * options for each row, because recordings and values would otherwise carry over. Options are
 * defined and the usage routine is set before parse runs. Messages are compared byte for byte, so
 * a change of wording in the parser needs the same change here.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recording_console.h"

namespace vmfv::cli {
namespace {

using testing::RecordingConsole;

struct Values {
  std::string feed;
  std::string schema;
  bool version = false;
};

// A parser with two text options and a boolean, whose usage routine leaves
// a marker on standard output so that the tests see when and how often it ran.
struct Parser {
  // The options keep the addresses of members of this object, and the usage routine refers to the
  // console. A Parser must therefore stay where it was built, and its console must outlive it.
  explicit Parser(RecordingConsole& console) : flags(console) {
    flags.defineText("feed", &values.feed, "feed help");
    flags.defineText("schema", &values.schema, "schema help");
    flags.defineBool("version", &values.version, "version help");
    // The usage goes to standard output while error messages go to standard error, which lets the
    // recorded order tell the two apart.
    flags.setUsage([&console] { (void)console.writeOut("<usage>"); });
  }
  // Declared before flags and so destroyed after them: the addresses that the options hold stay
  // good for as long as flags exists.
  Values values;
  FlagSet flags;
};

// Parsing runs from left to right and keeps what it stored before it stopped. With "-schema s
// -feed", the schema is already "s" when the missing argument of -feed ends the parse with an
// error, and the row expects that "s".
TEST(FlagSetTest, ParsesCommandLines) {
  struct Case {
    const char* name;
    // The arguments alone, without the program's name in front: a first element with no dash would
    // count as a positional and end the options.
    std::vector<std::string> args;
    ParseOutcome outcome;
    std::string err;  // standard error; the usage marker follows any error
    std::string feed;
    std::string schema;
    bool version;
  };
  const std::string kNoErr;
  const Case cases[] = {
      {"nothing", {}, ParseOutcome::kContinue, kNoErr, "", "", false},
      {"value in next argument", {"-feed", "feed.json"}, ParseOutcome::kContinue, kNoErr, "feed.json", "", false},
      {"two dashes and attached value", {"--feed=feed.json"}, ParseOutcome::kContinue, kNoErr, "feed.json", "", false},
      {"value keeps further equals signs", {"-feed=a=b"}, ParseOutcome::kContinue, kNoErr, "a=b", "", false},
      {"attached empty value", {"-feed=", "-schema", ""}, ParseOutcome::kContinue, kNoErr, "", "", false},
      {"text option takes a dashed argument", {"-feed", "-version"}, ParseOutcome::kContinue, kNoErr, "-version", "", false},
      {"text option takes a lone dash and --", {"-feed", "-", "-schema", "--"}, ParseOutcome::kContinue, kNoErr, "-", "--", false},
      {"last value wins", {"-feed", "a", "--feed", "b"}, ParseOutcome::kContinue, kNoErr, "b", "", false},
      {"boolean alone", {"-version"}, ParseOutcome::kContinue, kNoErr, "", "", true},
      {"boolean after two dashes", {"--version"}, ParseOutcome::kContinue, kNoErr, "", "", true},
      {"boolean never takes the next argument", {"-version", "false", "-feed", "x"}, ParseOutcome::kContinue, kNoErr, "", "", true},
      {"boolean set back to false", {"-version", "--version=false"}, ParseOutcome::kContinue, kNoErr, "", "", false},
      {"first positional ends the options", {"feed.json", "-feed", "feed.json"}, ParseOutcome::kContinue, kNoErr, "", "", false},
      {"lone dash is positional", {"-", "-feed", "x"}, ParseOutcome::kContinue, kNoErr, "", "", false},
      {"double dash ends the options", {"-feed", "a", "--", "-schema", "s"}, ParseOutcome::kContinue, kNoErr, "a", "", false},
      {"trailing arguments are ignored", {"-feed", "a", "extra", "-nope"}, ParseOutcome::kContinue, kNoErr, "a", "", false},

      {"help", {"-h"}, ParseOutcome::kHelp, kNoErr, "", "", false},
      {"help with two dashes and a value", {"--help=no"}, ParseOutcome::kHelp, kNoErr, "", "", false},
      {"help stops before later options", {"-version", "-help", "-feed", "x"}, ParseOutcome::kHelp, kNoErr, "", "", true},
      {"help is a whole name", {"-helpme"}, ParseOutcome::kError, "flag provided but not defined: -helpme\n", "", "", false},

      {"text option without its argument", {"-schema", "s", "-feed"}, ParseOutcome::kError, "flag needs an argument: -feed\n", "", "s", false},
      {"names are case-sensitive", {"-Feed", "x"}, ParseOutcome::kError, "flag provided but not defined: -Feed\n", "", "", false},
      {"undefined name shown without its value", {"--nope=value"}, ParseOutcome::kError, "flag provided but not defined: -nope\n", "", "", false},
      {"error stops before a help request", {"-nope", "-help"}, ParseOutcome::kError, "flag provided but not defined: -nope\n", "", "", false},
      {"error stops before later options", {"-nope", "-feed", "x"}, ParseOutcome::kError, "flag provided but not defined: -nope\n", "", "", false},
      {"three dashes", {"---feed", "x"}, ParseOutcome::kError, "bad flag syntax: ---feed\n", "", "", false},
      {"dash and equals sign", {"-=x"}, ParseOutcome::kError, "bad flag syntax: -=x\n", "", "", false},
      {"two dashes and equals sign", {"--=x"}, ParseOutcome::kError, "bad flag syntax: --=x\n", "", "", false},
      {"three dashes alone", {"---"}, ParseOutcome::kError, "bad flag syntax: ---\n", "", "", false},
      {"empty name with a value", {"-feed", "a", "-=", "-schema", "s"}, ParseOutcome::kError, "bad flag syntax: -=\n", "a", "", false},
      {"boolean value not accepted", {"-version=yes"}, ParseOutcome::kError, "invalid boolean value \"yes\" for -version: parse error\n", "", "", false},
      {"boolean value empty", {"--version="}, ParseOutcome::kError, "invalid boolean value \"\" for -version: parse error\n", "", "", false},
      {"boolean forms are exact", {"-version=tRUE"}, ParseOutcome::kError, "invalid boolean value \"tRUE\" for -version: parse error\n", "", "", false},
      {"boolean value quoted with escapes", {"-version=a\"\\\n\xC2\xA0\xFF"}, ParseOutcome::kError,
       "invalid boolean value \"a\\\"\\\\\\n\\u00a0\\xff\" for -version: parse error\n", "", "", false},
      {"unassigned escaped, Unicode 15 shown", {"-version=\xCD\xB8\xF0\x9F\x9B\x9C"}, ParseOutcome::kError,
       "invalid boolean value \"\\u0378\xF0\x9F\x9B\x9C\" for -version: parse error\n", "", "", false},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not end the loop, so the trace is what tells which row a failure
    // belongs to.
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    Parser parser(console);
    EXPECT_EQ(parser.flags.parse(c.args), c.outcome);
    EXPECT_EQ(console.err, c.err);
    // The usage routine runs exactly once for help and errors, after the message.
    if (c.outcome == ParseOutcome::kContinue) {
      // The order holds one letter for each write, E for standard error and O for standard output.
      // "EO" thus also demands that the message goes out in a single write; one sent in two pieces
      // would give "EEO".
      EXPECT_EQ(console.order, "");
    } else if (c.outcome == ParseOutcome::kHelp) {
      EXPECT_EQ(console.order, "O");
    } else {
      EXPECT_EQ(console.order, "EO");
    }
    EXPECT_EQ(console.out, c.outcome == ParseOutcome::kContinue ? "" : "<usage>");
    // The values are compared after help and errors too, which shows that nothing behind the
    // stopping point was applied.
    EXPECT_EQ(parser.values.feed, c.feed);
    EXPECT_EQ(parser.values.schema, c.schema);
    EXPECT_EQ(parser.values.version, c.version);
  }
}

TEST(FlagSetTest, AcceptsEveryBooleanForm) {
  for (const char* form : {"1", "t", "T", "TRUE", "true", "True"}) {
    SCOPED_TRACE(form);
    RecordingConsole console;
    Parser parser(console);
    EXPECT_EQ(parser.flags.parse(std::vector<std::string>{std::string("-version=") + form}),
              ParseOutcome::kContinue);
    EXPECT_TRUE(parser.values.version);
  }
  for (const char* form : {"0", "f", "F", "FALSE", "false", "False"}) {
    SCOPED_TRACE(form);
    RecordingConsole console;
    Parser parser(console);
    // The plain -version sets the value to true first. Without it the variable would be false from
    // the start, and a form that was accepted but ignored would still pass.
    EXPECT_EQ(parser.flags.parse(std::vector<std::string>{"-version", std::string("-version=") + form}),
              ParseOutcome::kContinue);
    EXPECT_FALSE(parser.values.version);
  }
}

// A number option (at least 0) and a choice, as -max-errors and -report.
TEST(FlagSetTest, NumberAndChoiceValues) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    ParseOutcome outcome;
    std::string err;
    // After an error this is still the starting 0: a refused number must not reach the variable.
    int64_t count;
    std::string style;
  };
  const std::string kNoErr;
  // The two messages separate a number outside the range from text that is no whole number.
  // 9223372036854775807 is the largest int64_t and passes, one more is "value out of range", and
  // "1.5" is "parse error". "-1" is taken as the argument despite its dash, reads as a number and
  // then falls below the minimum of 0.
  const Case cases[] = {
      {"defaults", {}, ParseOutcome::kContinue, kNoErr, 0, "text"},
      {"number in next argument", {"-count", "25"}, ParseOutcome::kContinue, kNoErr, 25, "text"},
      {"number attached, with a plus", {"--count=+7"}, ParseOutcome::kContinue, kNoErr, 7, "text"},
      {"largest number", {"-count=9223372036854775807"}, ParseOutcome::kContinue, kNoErr, INT64_MAX, "text"},
      {"choice", {"-style", "json"}, ParseOutcome::kContinue, kNoErr, 0, "json"},
      {"empty choice keeps the default", {"-style", "json", "-style="}, ParseOutcome::kContinue, kNoErr, 0, "text"},
      {"number takes a dashed argument", {"-count", "-1"}, ParseOutcome::kError,
       "invalid value \"-1\" for flag -count: value out of range\n", 0, "text"},
      {"number too large", {"-count=9223372036854775808"}, ParseOutcome::kError,
       "invalid value \"9223372036854775808\" for flag -count: value out of range\n", 0, "text"},
      {"not a number", {"-count", "ten"}, ParseOutcome::kError, "invalid value \"ten\" for flag -count: parse error\n", 0, "text"},
      {"empty number", {"-count="}, ParseOutcome::kError, "invalid value \"\" for flag -count: parse error\n", 0, "text"},
      {"sign alone", {"-count=-"}, ParseOutcome::kError, "invalid value \"-\" for flag -count: parse error\n", 0, "text"},
      {"number with a fraction", {"-count=1.5"}, ParseOutcome::kError, "invalid value \"1.5\" for flag -count: parse error\n", 0, "text"},
      {"number without its argument", {"-count"}, ParseOutcome::kError, "flag needs an argument: -count\n", 0, "text"},
      {"choice not among the values", {"-style=JSON"}, ParseOutcome::kError,
       "invalid value \"JSON\" for flag -style: must be one of text, json\n", 0, "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole console;
    FlagSet flags(console);
    int64_t count = 0;
    // Starts empty although the first row expects "text" with no arguments, so the default has to
    // be stored by the FlagSet itself.
    std::string style;
    flags.defineInt("count", &count, "count help", 0);
    flags.defineChoice("style", &style, {"text", "json"}, "text", "style help");
    flags.setUsage([&console] { (void)console.writeOut("<usage>"); });
    EXPECT_EQ(flags.parse(c.args), c.outcome);
    EXPECT_EQ(console.err, c.err);
    // No row asks for help, so two orders cover the table: message then usage for an error, and no
    // write otherwise.
    EXPECT_EQ(console.order, c.outcome == ParseOutcome::kError ? "EO" : "");
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(style, c.style);
  }
}

TEST(FlagSetTest, OptionListIsSortedByName) {
  RecordingConsole console;
  FlagSet flags(console);
  std::string zeta;
  std::string alpha;
  bool beta = false;
  int64_t gamma = 0;
  std::string delta;
  // The definitions come in an unsorted order, so a list printed in order of definition would fail
  // the comparison.
  flags.defineText("zeta", &zeta, "last");
  flags.defineBool("beta", &beta, "middle");
  flags.defineText("alpha", &alpha, "first");
  flags.defineInt("gamma", &gamma, "a number");
  flags.defineChoice("delta", &delta, {"x", "y"}, "x", "a choice");
  flags.printOptionList();
  // A boolean shows no type word, and a choice is listed as a string with its default in quotes.
  // The number shows no default. Each help text sits on its own line after four spaces and a tab.
  EXPECT_EQ(console.err,
            "  -alpha string\n    \tfirst\n"
            "  -beta\n    \tmiddle\n"
            "  -delta string\n    \ta choice (default \"x\")\n"
            "  -gamma int\n    \ta number\n"
            "  -zeta string\n    \tlast\n");
  EXPECT_EQ(console.order, "E");  // one write
}

}  // namespace
}  // namespace vmfv::cli
