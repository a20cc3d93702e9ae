#include "cli/options.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cli/internal/quote.h"

namespace vmfv::cli {

namespace {

// The accepted spellings of a boolean value.
constexpr std::array<std::string_view, 6> kTrueForms = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::array<std::string_view, 6> kFalseForms = {"0", "f", "F", "FALSE", "false", "False"};

bool isOneOf(std::string_view text, const std::array<std::string_view, 6>& forms) {
  return std::find(forms.begin(), forms.end(), text) != forms.end();
}

}  // namespace

int exitStatus(ParseOutcome outcome) { return outcome == ParseOutcome::kError ? 2 : 0; }

FlagSet::FlagSet(Console& console) : console_(console) {}

void FlagSet::defineText(std::string name, std::string* value, std::string help) {
  options_.push_back(Option{std::move(name), std::move(help), value, nullptr});
}

void FlagSet::defineBool(std::string name, bool* value, std::string help) {
  options_.push_back(Option{std::move(name), std::move(help), nullptr, value});
}

void FlagSet::setUsage(std::function<void()> usage) { usage_ = std::move(usage); }

const FlagSet::Option* FlagSet::find(std::string_view name) const {
  for (const Option& option : options_) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

ParseOutcome FlagSet::fail(std::string message) {
  message.push_back('\n');
  console_.writeErr(message);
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
    std::string_view text = arg.substr(arg[1] == '-' ? 2 : 1);
    if (text.front() == '-' || text.front() == '=') {
      return fail("bad flag syntax: " + std::string(arg));
    }
    std::string_view name = text;
    std::string_view attached;
    bool hasValue = false;
    if (size_t eq = text.find('='); eq != std::string_view::npos) {
      name = text.substr(0, eq);
      attached = text.substr(eq + 1);
      hasValue = true;
    }

    const Option* option = find(name);
    if (option == nullptr) {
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
        return fail("invalid boolean value " + internal::quoteValue(attached) + " for -" +
                    std::string(name) + ": parse error");
      }
      continue;
    }

    if (!hasValue) {
      if (i + 1 == args.size()) return fail("flag needs an argument: -" + std::string(name));
      attached = args[++i];
    }
    option->text->assign(attached);
  }
  return ParseOutcome::kContinue;
}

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
    list.append("\n    \t").append(option->help).append("\n");
  }
  console_.writeErr(list);
}

}  // namespace vmfv::cli
