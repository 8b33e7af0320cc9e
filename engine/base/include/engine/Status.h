// The outcome of one of our own operations: engine::Status (success, or an error code with a
// message that names what failed), and engine::StatusOr<T> (a value, or the Status of the
// failure). A caller must look at either (both are [[nodiscard]]). Error numbers that the
// game server sends are not a Status: they stay numbers where they cross into the game.
// Values of both types may be used from any thread; one value from one thread at a time.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace engine {

// Success, or a failure: an error code (a system one, ENOSPC or EIO, for a file operation;
// std::errc::invalid_argument for input that does not parse; the code each operation names
// in its contract otherwise) and one line of text saying what failed.
class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return {}; }
  // A failure with `code` and `message`. A code of 0 makes a success (with no message).
  static Status Error(std::error_code code, std::string message) {
    if (!code) return {};
    return Status(code, std::move(message));
  }
  static Status Error(std::errc code, std::string message) {
    return Error(std::make_error_code(code), std::move(message));
  }
  // Input that does not parse or does not fit: std::errc::invalid_argument with `message`.
  static Status InvalidArgument(std::string message) {
    return Error(std::errc::invalid_argument, std::move(message));
  }
  // From errno `error` (ENOSPC, EIO, ...) for `operation` on `subject` (a path): the message
  // is "<operation> <subject>: <system message>".
  static Status FromErrno(int error, std::string_view operation, std::string_view subject);

  bool ok() const { return !code_; }
  explicit operator bool() const { return ok(); }
  std::error_code Code() const { return code_; }
  // "" on success; otherwise one line saying what failed.
  const std::string& Message() const { return message_; }
  // ENOSPC or EDQUOT: no room left on the device or in the user's quota.
  bool IsDiskFull() const;
  bool IsNotFound() const { return code_ == std::errc::no_such_file_or_directory; }

 private:
  Status(std::error_code code, std::string message) : code_(code), message_(std::move(message)) {}
  std::error_code code_;
  std::string message_;
};

// A value of T, or the Status of the failure that left none. Made from a T (success) or from
// a failed Status; made from a successful Status it is a failure with
// std::errc::invalid_argument (debug builds stop there: it is a fault of the caller).
template <class T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}
  StatusOr(Status status) : status_(std::move(status)) {
    assert(!status_.ok() && "a StatusOr without a value needs a failed Status");
    if (status_.ok()) status_ = Status::InvalidArgument("no value and no error");
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Success when there is a value; the failure otherwise.
  const Status& status() const { return status_; }

  // The value. REQUIRES: ok().
  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace engine
