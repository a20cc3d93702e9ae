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
//
// A failure about a text's grammar may also say where in which document the
// fault lies (a FailurePlace), which travels with it through error():
//
//   return Status::failure(fault.message()).at({path, 3, 17});
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vmfv {

class Status;
template <class T>
class Result;

// Where a fault of a text lies: the document (a path for a local file, a
// URI otherwise; empty where the text's reader does not know it) and the
// line and column of the faulty byte (both from 1; columns count bytes,
// lines end at line feeds).
struct FailurePlace {
  std::string document;
  int64_t line = 0;
  int64_t column = 0;
};

// A failure text on its way into a Status or a Result. Only Status::failure
// and the error() of a failed Status or Result make one, so whatever holds a
// Failure holds a failure.
class [[nodiscard]] Failure {
 public:
  const std::string& message() const { return message_; }
  // Where the fault lies, if that is known; nullptr otherwise.
  const FailurePlace* place() const { return place_.get(); }
  // The same failure, placed.
  Failure at(FailurePlace place) && {
    place_ = std::make_shared<const FailurePlace>(std::move(place));
    return std::move(*this);
  }

 private:
  friend class Status;
  template <class T>
  friend class Result;
  explicit Failure(std::string message, std::shared_ptr<const FailurePlace> place = nullptr)
      : message_(std::move(message)), place_(std::move(place)) {}
  std::string message_;
  // Shared: failures are copied on their way up, places never change.
  std::shared_ptr<const FailurePlace> place_;
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Failure failure)  // NOLINT: implicit by design
      : failure_(std::move(failure.message_)), place_(std::move(failure.place_)) {}
  static Failure failure(std::string message) { return Failure(std::move(message)); }

  bool ok() const { return !failure_.has_value(); }
  // The one-line failure text; empty on success.
  const std::string& message() const { return failure_.has_value() ? *failure_ : emptyText(); }
  // The failure, to pass on. Only for a failed status: on success it throws
  // std::bad_optional_access, as reading a missing value would.
  Failure error() const { return Failure(failure_.value(), place_); }
  // Where the fault lies, for a failure that knows it; else nullptr.
  const FailurePlace* place() const { return place_.get(); }

 private:
  static const std::string& emptyText() {
    static const std::string empty;
    return empty;
  }
  std::optional<std::string> failure_;
  std::shared_ptr<const FailurePlace> place_;
};

// Either a value or a failure text.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  // The failure text. value() and message() each throw
  // std::bad_variant_access when asked of the other state.
  const std::string& message() const { return std::get<1>(state_).message_; }
  // The failure, to pass on; only for a failed result, like message().
  Failure error() const { return std::get<1>(state_); }
  // Where the fault lies, for a failure that knows it; else nullptr. Only
  // for a failed result, like message().
  const FailurePlace* place() const { return std::get<1>(state_).place(); }
  // Success or the failure, for a caller that returns a Status either way.
  Status status() const { return ok() ? Status() : Status(error()); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace vmfv
