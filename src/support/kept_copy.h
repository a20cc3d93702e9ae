// A file system that answers reads of one path from a kept copy of the
// stream found there, and everything else from the file system underneath.
#pragma once

#include <memory>
#include <string>

#include "support/file_system.h"
#include "support/status.h"

namespace vmfv::internal {

// FileSystem::keepStreamCopy of a local file system `base`: null when `path`
// is not a stream.
Result<std::unique_ptr<FileSystem>> keepLocalStreamCopy(const FileSystem& base, const std::string& path,
                                                        const StreamWatch& watch);

}  // namespace vmfv::internal
