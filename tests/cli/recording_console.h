// A Console that keeps what each stream received and the order of the writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"

namespace vmfv::cli::testing {

class RecordingConsole final : public Console {
 public:
  void writeOut(std::string_view bytes) override {
    out.append(bytes);
    order.push_back('O');
  }
  void writeErr(std::string_view bytes) override {
    err.append(bytes);
    order.push_back('E');
  }

  std::string out;
  std::string err;
  std::string order;  // one letter per write: 'O' standard output, 'E' standard error
};

}  // namespace vmfv::cli::testing
