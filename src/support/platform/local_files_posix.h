// Pieces of the local (POSIX) file system that have a file of their own:
// replacing a file whole, keeping a copy of a stream (stream_copy.h), and
// removing named temporary files on signals. Internal to the support
// module; use support/file_system.h instead.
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

// $TMPDIR when set, else /tmp.
std::string temporaryDirectory();

// Registers a named temporary file for removal should SIGINT, SIGTERM or
// SIGHUP end the process (removal_on_signal_posix.cpp). Returns a slot for
// keepOnSignal, or -1 when the name cannot be registered.
int removeOnSignal(const std::string& path);
// Ends the registration of a slot (-1: nothing to do): the file has been
// renamed or removed.
void keepOnSignal(int slot);

}  // namespace vmfv::internal
