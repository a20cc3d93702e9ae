#include "syntax/element_marks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "syntax/scanner.h"

namespace vmfv::syntax {
namespace {

struct Marking : IgnoreTokens {
  ElementMarker marker;
  explicit Marking(std::string_view text) : marker(text.data()) {}
  void arrayOpenedAt(const unsigned char* p) { marker.opened(p); }
  void arrayCommaAt(const unsigned char* p) { marker.comma(p); }
  void arrayClosedAt(const unsigned char* p) { marker.closed(p); }
};

ElementMarks marksOf(const std::string& text) {
  Marking m(text);
  EXPECT_TRUE(scan(text, m, Mode::kWholeText).fault.ok());
  return m.marker.take();
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string join(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  return out;
}

constexpr uint64_t S = kMarkSpacing;

// The first comma at or after each multiple of the spacing, and only in
// arrays of at least the spacing.
TEST(ElementMarks, FirstCommaAfterEachMultipleOfTheSpacing) {
  // "[1,1,...": the commas stand at the even offsets.
  const std::string ones = join({"[", repeat("1,", S + S / 4), "1]"});
  const ElementMarks onesMarks = marksOf(ones);
  const ArrayMarks* a = onesMarks.find(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->close, ones.size() - 1);
  EXPECT_EQ(a->marks, (std::vector<ElementMark>{{S / 2, S}, {S, 2 * S}}));

  // An element over several multiples: one mark after it.
  const std::string longString = join({"[\"", std::string(3 * S, 'a'), "\",1,1]"});
  const ElementMarks longMarks = marksOf(longString);
  const ArrayMarks* b = longMarks.find(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->marks, (std::vector<ElementMark>{{1, 3 * S + 3}}));

  // A small array across a multiple, with a comma after it, gets none; the
  // array around it marks its own first comma after the multiple.
  const std::string small = join({"[\"", std::string(S - 5, 'a'), "\",[1,2,3],4]"});
  const ElementMarks marks = marksOf(small);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks.find(S - 1), nullptr);
  EXPECT_EQ(marks.find(0)->marks, (std::vector<ElementMark>{{2, S + 6}}));
}

}  // namespace
}  // namespace vmfv::syntax
