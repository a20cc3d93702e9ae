// Failures as values.
//
// Every operation that can fail returns a Status or a Result<T>. A failure
// carries one line of text, already worded for the user: the caller prints it
// inside its own fixed format and stops. Nothing is thrown across modules.
//
//   Result<std::string> text = fs.readFile(path);
//   if (!text.ok()) { out.print("Error reading JSON file '%s': %s\n", ..., text.message()); return; }
//   use(text.value());
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vmfv {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status failure(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  // The one-line failure text; empty on success.
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}
  bool failed_ = false;
  std::string message_;
};

// Either a value or a failure text.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Status failure) : state_(std::in_place_index<1>, failure.message()) {}  // NOLINT
  static Result failure(std::string message) { return Result(Failure{std::move(message)}); }

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& message() const { return std::get<1>(state_); }
  Status status() const { return ok() ? Status() : Status::failure(message()); }

 private:
  struct Failure { std::string message; };
  explicit Result(Failure f) : state_(std::in_place_index<1>, std::move(f.message)) {}
  std::variant<T, std::string> state_;
};

}  // namespace vmfv
