/*
 * Composes the banner as one string, which printBanner writes in a single call and printUsage
 * reuses as the head of the help text, so both show the same version and schema address.
 */
#include "cli/usage.h"

#include "support/build_config.h"

namespace vmfv::cli {

std::string bannerText() {
  std::string text;
  text.append("Velmora Standard Feed Format Validator ").append(kVersion).append("\n");
  text.append("Copyright (c) Velmora. All rights reserved.\n");
  text.append("Validates JSON feed files against the Velmora Standard VOD Feed Format (JSON Schema).\n");
  text.append("Schema URL: ").append(kDefaultSchemaLocation).append("\n");
  return text;
}

// The console keeps a failed write (CheckedConsole): nothing here can do
// better than go on.
void printBanner(Console& console) { (void)console.writeOut(bannerText()); }

void printUsage(Console& console, const FlagSet& flags) {
  printBanner(console);
  (void)console.writeOut(
      "\n"
      "Usage:\n"
      "  vmfeedvalidator [flags]\n"
      "\n"
      "Flags:\n");
  // When standard output alone is redirected to a file, that file has "Flags:" followed directly
  // by the examples, because this list goes to standard error.
  flags.printOptionList();
  (void)console.writeOut(
      "\n"
      "Examples:\n"
      "  # Validate feed.json using remote schema\n"
      "  vmfeedvalidator -feed feed.json\n"
      "\n"
      "  # Validate using local schema and save formatted output\n"
      "  vmfeedvalidator -feed feed.json -schema local.schema.json -output formatted.json\n");
}

}  // namespace vmfv::cli
