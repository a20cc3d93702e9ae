// The formatted copy: the feed re-indented with two spaces per level, and its
// writing to the output path.
#pragma once

#include <string>
#include <string_view>

#include "support/file_system.h"
#include "support/status.h"

namespace vmfv::feedcheck {

// Re-indents a text that follows the JSON grammar. The copy is built in one
// pass into a buffer reserved at twice the text's size; trailing whitespace
// after the top-level value is copied unchanged. On a grammar fault: the fault
// message (as the syntax check words it) and no copy.
Result<std::string> reindent(std::string_view text);

enum class WriteStep { kDone, kDirectoryFailed, kFileFailed };

struct WriteOutcome {
  WriteStep step = WriteStep::kDone;
  std::string message;  // the file-system failure text
};

// Creates the directory part of outputPath (with missing parents, 0755) and
// puts the copy there whole (FileSystem::replaceFile): a failed write leaves
// an existing file as it was. The path is used as typed, relative to the
// working directory. An empty path means no output was asked for: nothing is
// created and the result is kDone.
WriteOutcome writeFormattedCopy(const FileSystem& fs, const std::string& outputPath,
                                std::string_view copy);

}  // namespace vmfv::feedcheck
