// A copy of a feed that can be read only once. A run reads the feed twice
// (the syntax check, then the validator), and a pipe, a process
// substitution, a named pipe or a terminal gives its bytes to the first read
// alone. The bytes are drained once into an unnamed temporary file, so that
// memory does not grow with the feed and nothing is left on disk when the
// process ends, however it ends. Internal to the support module: the file
// system's keepStreamCopy serves it.
#pragma once

#include <memory>
#include <string>

#include "support/file_system.h"
#include "support/status.h"

namespace vmfv::internal {

// The drained bytes of one stream, in a temporary file that goes with this.
class StreamCopy {
 public:
  virtual ~StreamCopy() = default;
  // All the bytes, read from the start each time.
  virtual Result<std::string> read() const = 0;
  // All the bytes, mapped when large; stamped, so that every reading of the
  // copy is known to see the same bytes.
  virtual Result<Bytes> map() const = 0;
};

// Drains the stream at `path` into a copy, telling `watch` (when given) of
// the bytes so far as it asks, and stopping where it says. Null when `path`
// is a regular file or a directory, or cannot be opened: reading it reports
// why.
Result<std::unique_ptr<StreamCopy>> copyStream(const std::string& path, const StreamWatch& watch);

}  // namespace vmfv::internal
