// vmfeedvalidator: checks a VOD feed's JSON syntax, optionally writes a
// re-indented copy, and validates the feed against the published feed schema
// (or a local copy of it).
//
//   vmfeedvalidator -feed feed.json [-schema local.schema.json] [-output formatted.json]
//                   [-report text|lines|summary|json] [-max-errors N] [-exit-status]

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/run.h"
#include "support/file_system.h"
#include "support/out_of_memory.h"
#include "support/platform/arguments.h"
#include "support/platform/standard_streams.h"
#include "validation/formats/format_check.h"
#include "uri/file_url.h"
#include "validation/sources/http_client.h"
#include "validation/validator/validator.h"

int main(int argc, char** argv) {
  vmfv::installOutOfMemoryHandler();
  vmfv::platform::failWritesToClosedPipes();
  // The fixed tables are built before anything else, so that no check later
  // pays for compiling them.
  vmfv::formats::initFormats();

  const std::vector<std::string> args = vmfv::platform::commandLineArguments(argc, argv);

  const vmfv::FileSystem& fs = vmfv::localFileSystem();
  auto makeFileUrl = [&fs](std::string_view absolutePath) {
    return vmfv::uri::fileUrlFromPath(absolutePath, fs.pathStyle());
  };
  auto validate = [](const vmfv::cli::ValidateRequest& request) {
    // Made only when a run gets as far as validation; a local schema without
    // remote references never uses it, but the loader needs one at hand.
    std::unique_ptr<vmfv::sources::HttpClient> http = vmfv::sources::makeCurlHttpClient();
    vmfv::validator::ValidateOptions options;
    options.checkedDocument = request.checked.stamp;
    options.marks = &request.checked.marks;
    // A smaller maximum of the user's stops the walk the way the built-in
    // ceiling does; a larger one leaves the ceiling in place.
    if (request.maxViolations > 0 && request.maxViolations < options.ceilings.violations) {
      options.ceilings.violations = request.maxViolations;
    }
    std::unique_ptr<vmfv::validator::Validation> validation = vmfv::validator::validate(
        request.schemaSource, request.documentSource, request.fs, *http, options);
    return request.report.validated(validation->outcome(), validation->documentText());
  };
  return vmfv::cli::runSequence(args, vmfv::cli::standardConsole(), fs, makeFileUrl, validate);
}
