// The formatted copy: the feed re-indented with two spaces per level, and its
// writing to the output path.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "support/file_system.h"
#include "support/page_window.h"
#include "support/status.h"

namespace vmfv::feedcheck {

// Re-indents a text that follows the JSON grammar, handing the copy to `sink`
// in consecutive pieces through a buffer of fixed size (about a megabyte), so
// that a feed of any size costs the same memory. Trailing whitespace after
// the top-level value is copied unchanged. On a grammar fault: the fault
// message (as the syntax check words it), and nothing more goes to the sink.
// A failure of the sink is the result; nothing more goes to it after one.
// `window`, when given, follows the reading through a mapped text.
Status reindentTo(std::string_view text, const std::function<Status(std::string_view)>& sink,
                  PageWindow* window = nullptr);

// The whole copy in memory, for tests and small texts.
Result<std::string> reindent(std::string_view text);

enum class WriteStep { kDone, kDirectoryFailed, kFileFailed, kFormatFailed, kFeedChanged };

struct WriteOutcome {
  WriteStep step = WriteStep::kDone;
  std::string message;  // the file-system failure text
};

// Creates the directory part of outputPath (with missing parents, 0755) and
// streams the re-indented feed there, which takes its place only once it is
// whole (FileSystem::replaceFile): a failed write leaves an existing file as
// it was. The path is used as typed, relative to the working directory. An
// empty path means no output was asked for: nothing is created and the
// result is kDone. kFeedChanged: the feed changed while it was copied
// (Bytes::damaged), which is asked before any other failure is worded.
// kFormatFailed carries the grammar fault of a feed that did not pass the
// syntax check. No copy is put in place after either. The feed's bytes are
// let go before the copy takes the output's place, which may be the feed's
// own.
WriteOutcome writeFormattedCopy(const FileSystem& fs, const std::string& outputPath, Bytes feed);

}  // namespace vmfv::feedcheck
