/*
 * Copies the arguments from argv[1] on, byte for byte, into strings.
 */
#include "support/platform/arguments.h"

namespace vmfv::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  // Without the test, an argc of 0 would turn -1 into a huge size_t.
  args.reserve(argc > 1 ? static_cast<size_t>(argc - 1) : 0);
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace vmfv::platform
