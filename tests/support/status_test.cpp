#include "support/status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace vmfv {
namespace {

// A Result made from a Status would be a failure with no text when the
// status is a success: only a Failure, which always is one, makes a failed
// Result, and nothing else makes a Failure.
static_assert(!std::is_constructible_v<Result<int>, Status>);
static_assert(!std::is_constructible_v<Result<std::string>, Status>);
static_assert(!std::is_constructible_v<Failure, std::string>);
static_assert(std::is_convertible_v<Failure, Status>);
static_assert(std::is_convertible_v<Failure, Result<std::string>>);

Result<int> parsePositive(int n) {
  if (n <= 0) return Status::failure("not positive: " + std::to_string(n));
  return n;
}

Result<std::string> described(int n) {
  Result<int> parsed = parsePositive(n);
  if (!parsed.ok()) return parsed.error();
  return "got " + std::to_string(parsed.value());
}

Status checked(int n) {
  Result<std::string> text = described(n);
  if (!text.ok()) return text.error();
  return {};
}

TEST(Status, FailuresPassThroughResultsAndStatusesWithTheirText) {
  EXPECT_EQ(described(3).value(), "got 3");
  EXPECT_TRUE(checked(3).ok());
  EXPECT_EQ(checked(3).message(), "");

  Result<std::string> failed = described(-2);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "not positive: -2");
  EXPECT_EQ(failed.status().message(), "not positive: -2");
  Status status = checked(-2);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "not positive: -2");
  Result<int> again = status.error();
  EXPECT_EQ(again.message(), "not positive: -2");
}

TEST(Status, ErrorOfASuccessIsRefused) {
  EXPECT_THROW((void)Status().error(), std::bad_optional_access);
  EXPECT_THROW((void)parsePositive(1).error(), std::bad_variant_access);
  EXPECT_TRUE(parsePositive(1).status().ok());
}

}  // namespace
}  // namespace vmfv
