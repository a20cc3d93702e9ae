// vmfeedvalidator: checks a VOD feed's JSON syntax, optionally writes a
// re-indented copy, and validates the feed against the published feed schema
// (or a local copy of it).
//
//   vmfeedvalidator -feed feed.json [-schema local.schema.json] [-output formatted.json]
//                   [-report text|lines|summary|json] [-max-errors N] [-exit-status]

#include <memory>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/run.h"
#include "support/file_system.h"
#include "support/out_of_memory.h"
#include "support/platform/arguments.h"
#include "support/platform/standard_streams.h"
#include "validation/formats/format_check.h"
#include "validation/sources/http_client.h"

int main(int argc, char** argv) {
  vmfv::installOutOfMemoryHandler();
  vmfv::platform::failWritesToClosedPipes();
  // The fixed tables are built before anything else, so that no check later
  // pays for compiling them.
  vmfv::formats::initFormats();

  const std::vector<std::string> args = vmfv::platform::commandLineArguments(argc, argv);

  // Made up front but idle until a remote schema is fetched: a local schema
  // without remote references never uses it.
  const std::unique_ptr<vmfv::sources::HttpClient> http = vmfv::sources::makeCurlHttpClient();
  return vmfv::cli::runSequence(args, vmfv::cli::standardConsole(), vmfv::localFileSystem(), *http);
}
