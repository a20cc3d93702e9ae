/*
 * Parses command-line arguments into variables that the caller registered by pointer, so those
 * variables must outlive the parsing. The define calls build a list of options; parse() walks the
 * arguments, looks each name up in that list and stores the value itself for booleans or through
 * setValue() for the rest. Errors go through fail(), which prints the message and the usage and
 * yields the outcome to return. Values stored before a faulty argument stay stored, as nothing is
 * rolled back.
 */
#include "cli/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "support/quote.h"

namespace vmfv::cli {

namespace {

// The accepted spellings of a boolean value.
constexpr std::array<std::string_view, 6> kTrueForms = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::array<std::string_view, 6> kFalseForms = {"0", "f", "F", "FALSE", "false", "False"};

// The match is exact, case included: "True" is in a list, "tRUE" in neither.
bool isOneOf(std::string_view text, const std::array<std::string_view, 6>& forms) {
  return std::find(forms.begin(), forms.end(), text) != forms.end();
}

}  // namespace

// Asking for help counts as success, so it shares status 0 with a normal parse.
int exitStatus(ParseOutcome outcome) { return outcome == ParseOutcome::kError ? 2 : 0; }

FlagSet::FlagSet(Console& console) : console_(console) {}

// Which of the text, boolean and number pointers is set tells parse() and setValue() the option's
// kind.
void FlagSet::defineText(std::string name, std::string* value, std::string help) {
  options_.push_back(Option{std::move(name), std::move(help), value, nullptr});
}

void FlagSet::defineBool(std::string name, bool* value, std::string help) {
  options_.push_back(Option{std::move(name), std::move(help), nullptr, value});
}

void FlagSet::defineInt(std::string name, int64_t* value, std::string help, int64_t minimum) {
  Option option{std::move(name), std::move(help)};
  option.number = value;
  option.minimum = minimum;
  options_.push_back(std::move(option));
}

// The variable gets its default here, so it holds one even when the option never appears; the kept
// copy lets an empty value restore it later.
void FlagSet::defineChoice(std::string name, std::string* value, std::vector<std::string> choices,
                           std::string initial, std::string help) {
  *value = initial;
  Option option{std::move(name), std::move(help), value};
  option.choices = std::move(choices);
  option.initial = std::move(initial);
  options_.push_back(std::move(option));
}

void FlagSet::setUsage(std::function<void()> usage) { usage_ = std::move(usage); }

// Returns the first match in definition order, so a second option of the same name would never be
// found.
const FlagSet::Option* FlagSet::find(std::string_view name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// Returns the error outcome so that callers can report and leave in one statement.
ParseOutcome FlagSet::fail(std::string message) {
  message.push_back('\n');
  (void)console_.writeErr(message);
  if (usage_) {
    usage_();
  } else {
    printOptionList();
  }
  return ParseOutcome::kError;
}

ParseOutcome FlagSet::parse(std::span<const std::string> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" and anything without a leading dash is the first positional
    // argument: the options end there.
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") break;
    // One or two dashes mean the same. At least one character remains, which front() below needs,
    // because "-" and "--" have already ended the loop.
    std::string_view text = arg.substr(arg[1] == '-' ? 2 : 1);
    // Catches forms such as "---x" and "-=x", which have no usable name.
    if (text.front() == '-' || text.front() == '=') {
      return fail("bad flag syntax: " + std::string(arg));
    }
    std::string_view name = text;
    std::string_view attached;
    bool hasValue = false;
    // Splits at the first '=', so "-a=b=c" gives the name "a" and the value "b=c". "-a=" carries
    // an empty value, which differs from having none.
    if (size_t eq = text.find('='); eq != std::string_view::npos) {
      name = text.substr(0, eq);
      attached = text.substr(eq + 1);
      hasValue = true;
    }

    const Option* option = find(name);
    if (option == nullptr) {
      // Reached only when no such option was defined, so a program's own "h" or "help" takes
      // precedence.
      if (name == "help" || name == "h") {
        if (usage_) {
          usage_();
        } else {
          printOptionList();
        }
        return ParseOutcome::kHelp;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }

    if (option->boolean != nullptr) {
      // A boolean never takes the next argument: "-version false" leaves
      // "false" as the first positional argument.
      if (!hasValue || isOneOf(attached, kTrueForms)) {
        *option->boolean = true;
      } else if (isOneOf(attached, kFalseForms)) {
        *option->boolean = false;
      } else {
        return fail("invalid boolean value " + quoteText(attached) + " for -" +
                    std::string(name) + ": parse error");
      }
      continue;
    }

    // The next argument is taken whatever it looks like: "-name -x" stores "-x". Advancing i keeps
    // the loop from reading it again as an option.
    if (!hasValue) {
      if (i + 1 == args.size()) return fail("flag needs an argument: -" + std::string(name));
      attached = args[++i];
    }
    ParseOutcome outcome = ParseOutcome::kContinue;
    if (!setValue(*option, attached, outcome)) return outcome;
  }
  return ParseOutcome::kContinue;
}

bool FlagSet::setValue(const Option& option, std::string_view value, ParseOutcome& outcome) {
  auto invalid = [&](std::string_view reason) {
    outcome = fail("invalid value " + quoteText(value) + " for flag -" + option.name + ": " +
                   std::string(reason));
    return false;
  };
  if (option.number != nullptr) {
    std::string_view digits = value;
    // Only one sign is removed before the digit check, so "+-5" leaves "-5" and is a parse error.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return invalid("parse error");
    }
    int64_t number = 0;
    // from_chars takes a '-' but no '+'.
    const std::string_view signless = value.front() == '+' ? value.substr(1) : value;
    const auto [end, error] = std::from_chars(signless.data(), signless.data() + signless.size(), number);
    // Overflow of 64 bits and a number below the minimum give the same message; the variable is
    // written only after both tests pass.
    if (error != std::errc() || end != signless.data() + signless.size() || number < option.minimum) {
      return invalid("value out of range");
    }
    *option.number = number;
    return true;
  }
  if (!option.choices.empty()) {
    // An empty value, as in "-name=", selects the default instead of failing the list of choices.
    if (value.empty()) {
      *option.text = option.initial;
      return true;
    }
    if (std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
      std::string reason = "must be one of ";
      for (size_t i = 0; i < option.choices.size(); ++i) {
        if (i > 0) reason.append(", ");
        reason.append(option.choices[i]);
      }
      return invalid(reason);
    }
  }
  option.text->assign(value);
  return true;
}

// Sorts pointers, leaving options_ in definition order, and gathers the list into one string for a
// single write.
void FlagSet::printOptionList() const {
  std::vector<const Option*> sorted;
  sorted.reserve(options_.size());
  for (const Option& option : options_) sorted.push_back(&option);
  std::sort(sorted.begin(), sorted.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  std::string list;
  for (const Option* option : sorted) {
    list.append("  -").append(option->name);
    if (option->text != nullptr) list.append(" string");
    if (option->number != nullptr) list.append(" int");
    list.append("\n    \t").append(option->help);
    if (!option->initial.empty()) list.append(" (default ").append(quoteText(option->initial)).append(")");
    list.append("\n");
  }
  (void)console_.writeErr(list);
}

}  // namespace vmfv::cli
