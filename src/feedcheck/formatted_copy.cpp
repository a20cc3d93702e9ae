#include "feedcheck/formatted_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "syntax/scanner.h"

namespace vmfv::feedcheck {
namespace {

// Short pieces are copied as one fixed 32-byte block, which the compiler
// turns into two vector moves instead of a call; the bytes past the piece
// land in the slack kept free at the end of the buffer and are overwritten
// by what follows.
constexpr size_t kBlock = 32;
constexpr size_t kSlack = 2 * kBlock;
// The buffer's size grows in steps of this many bytes within the reserved
// room, so that zero-filling it stays in cache just ahead of the writes.
constexpr size_t kGrowStep = size_t{1} << 16;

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

// Scanner handler that writes the formatted copy. It writes through a raw
// pointer into `out_`, whose size runs ahead of the writes; limit_ is kSlack
// bytes before the end of that size, and every write first makes sure that
// what it needs fits before limit_.
//
// An opening '{' or '[' is followed at once by its line break; when the
// scanner then reports the container empty, that break is taken back, so
// that {} and [] come out whole without a pending-break flag on every token.
// The copy of a big feed is hundreds of MB written once; taking that memory
// in 2 MiB pages instead of 4 KiB ones saves most of the page-fault cost,
// which on some virtual machines exceeds the cost of re-indenting.
void preferLargePages(char* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  if (size < 2 * kLargePage) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

class IndentWriter {
 public:
  IndentWriter(std::string& out, std::string_view text)
      : out_(out), textEnd_(text.data() + text.size()) {
    out_.reserve(2 * text.size() + kSlack);
    preferLargePages(out_.data(), out_.capacity());
    out_.resize(std::min(out_.capacity(), kGrowStep + kSlack));
    p_ = out_.data();
    limit_ = out_.data() + out_.size() - kSlack;
  }

  void beginObject() { open('{'); }
  void beginArray() { open('['); }
  void endObject(bool empty) { close('}', empty); }
  void endArray(bool empty) { close(']', empty); }
  // Strings and keys are copied with their quotes, escapes as written.
  void key(std::string_view raw, bool) { copy(raw.data() - 1, raw.size() + 2); }
  void string(std::string_view raw, bool) { copy(raw.data() - 1, raw.size() + 2); }
  void number(std::string_view n) { copy(n.data(), n.size()); }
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

  // Appends the bytes after the top-level value as they are and cuts the
  // buffer to what was written.
  void finish(std::string_view tail) {
    char* p = room(tail.size());
    if (!tail.empty()) std::memcpy(p, tail.data(), tail.size());
    p += tail.size();
    out_.resize(static_cast<size_t>(p - out_.data()));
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
    char* p = room(n);
    // A fixed-size read must also stay inside the text.
    if (n <= kBlock && static_cast<size_t>(textEnd_ - from) >= kBlock) {
      std::memcpy(p, from, kBlock);
    } else {
      std::memcpy(p, from, n);
    }
    p_ = p + n;
  }

  // The write position, once at least n bytes fit before limit_.
  char* room(size_t n) {
    if (static_cast<size_t>(limit_ - p_) < n) [[unlikely]]
      grow(n);
    return p_;
  }

  [[gnu::noinline]] void grow(size_t n) {
    const size_t used = static_cast<size_t>(p_ - out_.data());
    // Past the reserved room, resize() reallocates with doubling capacity.
    out_.resize(std::max(out_.size() + kGrowStep, used + n + kSlack));
    p_ = out_.data() + used;
    limit_ = out_.data() + out_.size() - kSlack;
  }

  std::string& out_;
  const char* textEnd_;
  char* p_ = nullptr;
  char* limit_ = nullptr;
  int depth_ = 0;
};

}  // namespace

Result<std::string> reindent(std::string_view text) {
  std::string copy;
  IndentWriter writer(copy, text);
  const syntax::ScanOutcome outcome = syntax::scan(text, writer, syntax::Mode::kWholeText);
  if (!outcome.fault.ok()) return Result<std::string>::failure(outcome.fault.message());
  writer.finish(text.substr(outcome.valueEnd));
  return copy;
}

WriteOutcome writeFormattedCopy(const FileSystem& fs, const std::string& outputPath,
                                std::string_view copy) {
  if (outputPath.empty()) return {};
  const Status made = fs.createDirectories(directoryPart(outputPath, fs.pathStyle()));
  if (!made.ok()) return {WriteStep::kDirectoryFailed, made.message()};
  Result<std::unique_ptr<ReplacementFile>> file = fs.replaceFile(outputPath);
  if (!file.ok()) return {WriteStep::kFileFailed, file.message()};
  Status written = file.value()->write(copy);
  if (written.ok()) written = file.value()->commit();
  if (!written.ok()) return {WriteStep::kFileFailed, written.message()};
  return {};
}

}  // namespace vmfv::feedcheck
