// The command line with a stand-in validator that finds every feed valid.
// The end-to-end tests run it as they run vmfeedvalidator, for every case
// whose outcome does not depend on the schema's verdict.

#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/run.h"
#include "support/file_system.h"
#include "support/platform/arguments.h"

int main(int argc, char** argv) {
  // As the tool takes them: on Windows from the wide command line, so that
  // paths in any script arrive intact.
  const std::vector<std::string> args = vmfv::platform::commandLineArguments(argc, argv);
  return vmfv::cli::runSequence(
      args, vmfv::cli::standardConsole(), vmfv::localFileSystem(),
      [](std::string_view path) { return "file://" + std::string(path); },
      [](const vmfv::cli::ValidateRequest& request) {
        return request.report.validated(vmfv::report::Outcome{}, nullptr);
      });
}
