// Pieces of the local (POSIX) file system that have a file of their own:
// replacing a file whole, and keeping a copy of a stream (stream_copy.h). Internal to the
// support module; use support/file_system.h instead.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "support/file_system.h"
#include "support/status.h"

namespace vmfv::internal {

// "OP PATH: reason" for an errno value.
std::string failureText(std::string_view op, std::string_view path, int err);

// open(2), tried again while a signal interrupts it.
int openRetrying(const char* path, int flags, mode_t mode = 0);

// Writes all bytes, tried again after short writes and interruptions.
// Returns 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view bytes);

// The stamp of a file from its status.
FileStamp stampOf(const struct stat& st);

// Below this size a plain read is as cheap as setting up a mapping.
inline constexpr off_t kMapThreshold = 1 << 20;

// LocalFileSystem::replaceFile.
Result<std::unique_ptr<ReplacementFile>> replaceLocalFile(const std::string& path);

}  // namespace vmfv::internal
