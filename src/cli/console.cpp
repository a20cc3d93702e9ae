#include "cli/console.h"

#include "support/platform/standard_streams.h"

namespace vmfv::cli {

namespace {

class StandardConsole final : public Console {
 public:
  void writeOut(std::string_view bytes) override { platform::writeStandardOutput(bytes); }
  void writeErr(std::string_view bytes) override { platform::writeStandardError(bytes); }
  bool errorIsTerminal() const override { return platform::standardErrorIsTerminal(); }
};

}  // namespace

Console& standardConsole() {
  static StandardConsole console;
  return console;
}

}  // namespace vmfv::cli
