// A Console that keeps what each stream received and the order of the writes.
// Either stream can be made to fill up, as a full disk or a file size limit
// does.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"

namespace vmfv::cli::testing {

class RecordingConsole final : public Console {
 public:
  Status writeOut(std::string_view bytes) override {
    order.push_back('O');
    return take(out, outRoom, bytes);
  }
  Status writeErr(std::string_view bytes) override {
    order.push_back('E');
    return take(err, errRoom, bytes);
  }

  std::string out;
  std::string err;
  std::string order;  // one letter per write: 'O' standard output, 'E' standard error
  // When set, how many more bytes the stream takes; a write that needs more
  // keeps what fits and fails with `reason`.
  std::optional<size_t> outRoom;
  std::optional<size_t> errRoom;
  std::string reason = "no space left on device";

 private:
  Status take(std::string& into, std::optional<size_t>& room, std::string_view bytes) {
    if (!room) {
      into.append(bytes);
      return Status();
    }
    const size_t fits = std::min(*room, bytes.size());
    into.append(bytes.substr(0, fits));
    *room -= fits;
    if (fits < bytes.size()) return Status::failure(reason);
    return Status();
  }
};

}  // namespace vmfv::cli::testing
