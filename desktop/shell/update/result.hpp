#pragma once

#include <string>
#include <utility>
#include <variant>

namespace umbra::update {

// A failure with a sentence for logs and for the page; never carries secrets.
struct Error {
  std::string message;
};

// Errors as values: everything that touches the network, the disk or outside text
// returns one of these instead of throwing.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  [[nodiscard]] bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  [[nodiscard]] const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

struct Done {};
using Status = Result<Done>;

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace umbra::update
