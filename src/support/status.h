// Failures as values.
//
// Every operation that can fail returns a Status or a Result<T>. A failure
// carries one line of text, already worded for the user: the caller prints it
// inside its own fixed format and stops. Nothing is thrown across modules.
//
//   Result<std::string> text = fs.readFile(path);
//   if (!text.ok()) { out.print("Error reading JSON file '%s': %s\n", ..., text.message()); return; }
//   use(text.value());
//
// A failure is made by Status::failure(text), which becomes a failed Status
// or a failed Result<T> as the function returns either. A failure already in
// hand is passed on with error(), which a failed Status or Result alone has:
//
//   Result<Bytes> bytes = fs.mapFile(path);
//   if (!bytes.ok()) return bytes.error();
//
// A Result cannot be made from a Status: a successful Status has no value to
// give it, and a Result made from one would be a failure with no text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vmfv {

class Status;
template <class T>
class Result;

// A failure text on its way into a Status or a Result. Only Status::failure
// and the error() of a failed Status or Result make one, so whatever holds a
// Failure holds a failure.
class [[nodiscard]] Failure {
 public:
  const std::string& message() const { return message_; }

 private:
  friend class Status;
  template <class T>
  friend class Result;
  explicit Failure(std::string message) : message_(std::move(message)) {}
  std::string message_;
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Failure failure) : failure_(std::move(failure.message_)) {}  // NOLINT: implicit by design
  static Failure failure(std::string message) { return Failure(std::move(message)); }

  bool ok() const { return !failure_.has_value(); }
  // The one-line failure text; empty on success.
  const std::string& message() const { return failure_.has_value() ? *failure_ : emptyText(); }
  // The failure, to pass on. Only for a failed status: on success it throws
  // std::bad_optional_access, as reading a missing value would.
  Failure error() const { return Failure(failure_.value()); }

 private:
  static const std::string& emptyText() {
    static const std::string empty;
    return empty;
  }
  std::optional<std::string> failure_;
};

// Either a value or a failure text.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.message_)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // The failure text. value() and message() each throw
  // std::bad_variant_access when asked of the other state.
  const std::string& message() const { return std::get<1>(state_); }
  // The failure, to pass on; only for a failed result, like message().
  Failure error() const { return Failure(std::get<1>(state_)); }
  // Success or the failure, for a caller that returns a Status either way.
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, std::string> state_;
};

}  // namespace vmfv
