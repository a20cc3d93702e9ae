#include "feedcheck/formatted_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "support/page_window.h"
#include "syntax/scanner.h"

namespace vmfv::feedcheck {
namespace {

// Short pieces are copied as one fixed 32-byte block, which the compiler
// turns into two vector moves instead of a call; the bytes past the piece
// land in the slack kept free at the end of the buffer and are overwritten
// by what follows.
constexpr size_t kBlock = 32;
constexpr size_t kSlack = 2 * kBlock;
// The copy goes out in pieces of about this size, so that a feed of any size
// is re-indented through a buffer of fixed size.
constexpr size_t kPiece = size_t{1} << 20;

// A line feed and the indentation of the deepest possible line, plus room
// for a fixed-size copy from its start.
constexpr size_t kLongestBreak = 1 + 2 * static_cast<size_t>(syntax::kMaxNesting);
struct BreakRun {
  char bytes[kLongestBreak + kBlock];
};
constexpr BreakRun makeBreakRun() {
  BreakRun run{};
  run.bytes[0] = '\n';
  for (size_t i = 1; i < sizeof run.bytes; ++i) run.bytes[i] = ' ';
  return run;
}
constexpr BreakRun kBreak = makeBreakRun();

using Sink = std::function<Status(std::string_view)>;

// Scanner handler that writes the formatted copy. It writes through a raw
// pointer into a buffer of fixed size; limit_ is kSlack bytes before its end,
// and every write first makes sure that what it needs fits before limit_,
// handing the buffer's bytes to the sink when they do not.
//
// An opening '{' or '[' is followed at once by its line break; when the
// scanner then reports the container empty, that break is taken back, so
// that {} and [] come out whole without a pending-break flag on every token.
// Nothing is written between the break and its taking back, and the buffer
// goes to the sink only before a write: the break is still in the buffer.
class IndentWriter {
 public:
  IndentWriter(const Sink& sink, std::string_view text, PageWindow* window)
      : sink_(sink),
        textEnd_(text.data() + text.size()),
        window_(window),
        buffer_(kPiece + 2 * kLongestBreak + kSlack) {
    p_ = buffer_.data();
    limit_ = buffer_.data() + buffer_.size() - kSlack;
  }

  // The first failure of the sink, if any.
  const Status& failure() const { return failure_; }

  void beginObject() { open('{'); }
  void beginArray() { open('['); }
  void endObject(bool empty) { close('}', empty); }
  void endArray(bool empty) { close(']', empty); }
  // Strings and keys are copied with their quotes, escapes as written.
  void key(std::string_view raw, bool) { copy(raw.data() - 1, raw.size() + 2); }
  void string(std::string_view raw, bool) {
    if (window_ != nullptr) window_->at(raw.data());
    copy(raw.data() - 1, raw.size() + 2);
  }
  void number(std::string_view n) {
    if (window_ != nullptr) window_->at(n.data());
    copy(n.data(), n.size());
  }
  void stretchAt(const char* p) {
    if (window_ != nullptr) window_->at(p);
  }
  void literal(syntax::Literal, std::string_view word) { copy(word.data(), word.size()); }
  void comma() {
    const size_t n = breakSize();
    char* p = room(1 + n);
    *p = ',';
    writeBreak(p + 1, n);
    p_ = p + 1 + n;
  }
  void colon() {
    char* p = room(2);
    p[0] = ':';
    p[1] = ' ';
    p_ = p + 2;
  }

  // Appends the bytes after the top-level value as they are and hands the
  // rest of the buffer to the sink.
  void finish(std::string_view tail) {
    if (tail.size() > kPiece) {
      copyLong(tail.data(), tail.size());
    } else if (!tail.empty()) {
      char* p = room(tail.size());
      std::memcpy(p, tail.data(), tail.size());
      p_ = p + tail.size();
    }
    flush();
  }

 private:
  // Every member function reads the members it needs into locals before it
  // writes a byte: stores through a char pointer may alias anything, and the
  // compiler would otherwise reload the members after each one.

  size_t breakSize() const { return 1 + 2 * static_cast<size_t>(depth_); }

  void open(char c) {
    ++depth_;
    const size_t n = breakSize();
    char* p = room(1 + n);
    *p = c;
    writeBreak(p + 1, n);
    p_ = p + 1 + n;
  }

  void close(char c, bool empty) {
    if (empty) {
      // Nothing was written since the opening byte's break: take it back.
      char* p = p_ - breakSize();
      --depth_;
      *p = c;
      p_ = p + 1;
      return;
    }
    --depth_;
    const size_t n = breakSize();
    char* p = room(n + 1);
    writeBreak(p, n);
    p[n] = c;
    p_ = p + n + 1;
  }

  static void writeBreak(char* at, size_t n) {
    std::memcpy(at, kBreak.bytes, n <= kBlock ? kBlock : n);
  }

  void copy(const char* from, size_t n) {
    if (n > kPiece) return copyLong(from, n);
    char* p = room(n);
    // A fixed-size read must also stay inside the text.
    if (n <= kBlock && static_cast<size_t>(textEnd_ - from) >= kBlock) {
      std::memcpy(p, from, kBlock);
    } else {
      std::memcpy(p, from, n);
    }
    p_ = p + n;
  }

  // A string or number longer than a piece goes out piece by piece.
  [[gnu::noinline]] void copyLong(const char* from, size_t n) {
    while (n > 0) {
      if (window_ != nullptr) window_->at(from);
      const size_t part = std::min(n, kPiece);
      char* p = room(part);
      std::memcpy(p, from, part);
      p_ = p + part;
      from += part;
      n -= part;
    }
  }

  // The write position, once at least n bytes (at most kPiece +
  // kLongestBreak) fit before limit_.
  char* room(size_t n) {
    if (static_cast<size_t>(limit_ - p_) < n) [[unlikely]]
      flush();
    return p_;
  }

  // Hands what was written to the sink and starts the buffer again. After a
  // failure of the sink nothing more is handed on; the writes go on into the
  // buffer, so that the scan ends as it would.
  [[gnu::noinline]] void flush() {
    const size_t used = static_cast<size_t>(p_ - buffer_.data());
    if (failure_.ok() && used != 0) failure_ = sink_(std::string_view(buffer_.data(), used));
    p_ = buffer_.data();
  }

  const Sink& sink_;
  const char* textEnd_;
  PageWindow* window_;
  std::vector<char> buffer_;
  char* p_ = nullptr;
  char* limit_ = nullptr;
  int depth_ = 0;
  Status failure_;
};

}  // namespace

Status reindentTo(std::string_view text, const std::function<Status(std::string_view)>& sink,
                  PageWindow* window) {
  IndentWriter writer(sink, text, window);
  const syntax::ScanOutcome outcome = syntax::scan(text, writer, syntax::Mode::kWholeText);
  if (!outcome.fault.ok()) return Status::failure(outcome.fault.message());
  writer.finish(text.substr(outcome.valueEnd));
  return writer.failure();
}

Result<std::string> reindent(std::string_view text) {
  std::string copy;
  copy.reserve(2 * text.size());
  const Status made = reindentTo(text, [&copy](std::string_view piece) {
    copy.append(piece);
    return Status();
  });
  if (!made.ok()) return made.error();
  return copy;
}

WriteOutcome writeFormattedCopy(const FileSystem& fs, const std::string& outputPath, Bytes feed) {
  if (outputPath.empty()) return {};
  const Status made = fs.createDirectories(directoryPart(outputPath, fs.pathStyle()));
  if (!made.ok()) return {WriteStep::kDirectoryFailed, made.message()};
  Result<std::unique_ptr<ReplacementFile>> file = fs.replaceFile(outputPath);
  if (!file.ok()) return {WriteStep::kFileFailed, file.message()};
  ReplacementFile& out = *file.value();
  // Failures of the file and of re-indenting come back apart: only the
  // file's are failures to write.
  Status writeFailure;
  PageWindow window(feed);
  const Status indented = reindentTo(
      feed.view(),
      [&](std::string_view piece) {
        writeFailure = out.write(piece);
        return writeFailure;
      },
      &window);
  // A feed that changed while it was copied gives no copy, and what the
  // re-indenting met then (the zeros that stand for a lost end, bytes of
  // another version) says nothing about the feed: asked first.
  if (feed.damaged()) return {WriteStep::kFeedChanged, {}};
  if (!writeFailure.ok()) return {WriteStep::kFileFailed, writeFailure.message()};
  if (!indented.ok()) return {WriteStep::kFormatFailed, indented.message()};
  feed = Bytes();
  const Status committed = out.commit();
  if (!committed.ok()) return {WriteStep::kFileFailed, committed.message()};
  return {};
}

}  // namespace vmfv::feedcheck
