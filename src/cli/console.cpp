#include "cli/console.h"

#include <cstdio>

namespace vmfv::cli {

namespace {

class StandardConsole final : public Console {
 public:
  void writeOut(std::string_view bytes) override { writeAll(stdout, bytes); }
  void writeErr(std::string_view bytes) override { writeAll(stderr, bytes); }

 private:
  // The C streams rather than file descriptors, so that nothing here depends
  // on the operating system; the flush makes each piece leave at once.
  static void writeAll(std::FILE* stream, std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
  }
};

}  // namespace

Console& standardConsole() {
  static StandardConsole console;
  return console;
}

}  // namespace vmfv::cli
