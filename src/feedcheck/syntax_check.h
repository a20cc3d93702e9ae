// The syntax check of a feed: grammar, nesting limit and number range.
//
//   std::optional<FeedFault> fault = checkFeedSyntax(text);
//   if (fault) { out.write(describeFeedFault(*fault, text, absolutePath)); return; }
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/bytes.h"
#include "syntax/element_marks.h"
#include "syntax/scanner.h"

namespace vmfv::feedcheck {

// The name of the 64-bit floating-point type in type errors.
inline constexpr std::string_view kFloatTypeName = "float64";

// What the check learned about a feed it accepted, for the validation that
// reads the same file again: the file's stamp when it was read (unchanged, it
// need not be checked again) and where large arrays' elements begin.
struct CheckedFeed {
  std::optional<FileStamp> stamp;
  syntax::ElementMarks marks;
};

struct FeedFault {
  enum class Kind { kSyntax, kType, kOther };
  Kind kind = Kind::kSyntax;
  std::string message;  // kSyntax: the fault message; kOther: the failure text
  int64_t offset = 0;   // kSyntax, kType
  std::string got;      // kType: "number " + the number as written
  // kSyntax, kType: the index of the byte the fault is about: the offending
  // byte, the first byte of the number out of range, or the text's length
  // for a text that ends too early. The offset above is the text report's
  // and lies one or two bytes further on.
  int64_t place = 0;
};

// Runs the grammar stage over the whole text and, when it passes, the number
// stage (the first number whose value rounds beyond the largest double is a
// type error). One pass; nothing is kept. nullopt when the feed is accepted.
//
// A text of kTwoThreadMinimum bytes or more is read in two halves at once
// when it has a line feed near its middle (chooseSplit): the result is the
// one reading from the start would give, whatever the text holds.
std::optional<FeedFault> checkFeedSyntax(std::string_view text);
// The same for a feed held in Bytes: a mapped feed is read through a window
// of its pages, so the check holds a bounded part of it in memory. When the
// feed is accepted and `marks` is given, it receives where the elements of
// large arrays begin (see syntax/element_marks.h).
std::optional<FeedFault> checkFeedSyntax(const Bytes& feed, syntax::ElementMarks* marks = nullptr);

// Below this size a second thread costs more than it saves: the second half
// would be done before the thread has its pages.
inline constexpr size_t kTwoThreadMinimum = size_t{32} << 20;

// How far from the middle of a text of `size` bytes the check looks for a
// line feed to split at: an eighth of the text, but at most 4 MiB, so that
// the search costs little time and memory in a text that has none (a feed
// on one line, a file of zeros).
constexpr size_t splitReach(size_t size) { return std::min(size / 8, size_t{4} << 20); }

// Where the check splits `text`: just after a line feed within splitReach
// of its middle, or 0 (one reading from the start) for a text under
// kTwoThreadMinimum bytes or without such a line feed.
size_t chooseSplit(std::string_view text);

// The check with its second half read from `split` on (0, or an offset not
// just after a line feed: no second half), whatever the text's size. The
// result and the marks are those of checkFeedSyntax for every split.
std::optional<FeedFault> checkFeedSyntaxSplitAt(std::string_view text, size_t split,
                                                syntax::ElementMarks* marks = nullptr);

// The grammar check of a feed that is still arriving: a stream being kept
// in a copy (FileSystem::keepStreamCopy), whose draining stops at the first
// fault, so that `-feed /dev/zero` or `yes | vmfeedvalidator -feed
// /dev/stdin` ends at its first byte instead of filling the disk. Each look
// reads only what arrived since the last line feed the reading passed.
//
//   ArrivingFeedCheck arriving;
//   fs.keepStreamCopy(path, [&](const Bytes& soFar) { return arriving.look(soFar); });
class ArrivingFeedCheck {
 public:
  // Looks come `step` bytes apart at least (a megabyte; tests take less).
  explicit ArrivingFeedCheck(uint64_t step = uint64_t{1} << 20) : step_(step) {}

  // Told the bytes that have arrived so far: the same beginning each time,
  // and more of it. Returns the size the text must reach before the next
  // look (`step` more, or as much again when the text has had no line feed
  // to take the reading up from), or 0 once the text holds a grammar fault
  // that later bytes cannot take back, with the excerpt of its report
  // whole: nothing more need be read. The check of the whole kept text then
  // finds that same fault and reports it as for a file of those bytes.
  uint64_t look(const Bytes& soFar);

 private:
  uint64_t step_;
  syntax::ResumePoint from_;       // where the next look takes the reading up
  std::optional<uint64_t> fault_;  // the fault's offset, once found
};

// What follows the position in the fault's first report line: the fault
// message of a syntax error, "expected float64 but got number 1e999" for a
// type error, the failure text of any other fault.
std::string faultMessage(const FeedFault& fault);

// The report lines for a fault, each ending in '\n':
//   JSON syntax error in '<path>' at line L, character C: <message>\nContext: <ctx>\n
//   JSON type error in '<path>' at line L, character C: expected float64 but got <got>\nContext: <ctx>\n
//   JSON error in '<path>': <message>\n
std::string describeFeedFault(const FeedFault& fault, std::string_view text,
                              std::string_view absolutePath);

// The lines of describeFeedFault after the first: "Context: <ctx>\n" for a
// syntax or type error, nothing for any other fault.
std::string faultExcerpt(const FeedFault& fault, std::string_view text);

}  // namespace vmfv::feedcheck
