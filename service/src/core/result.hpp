#pragma once
// Expected failures as values. Everything that can be refused — a form, a rule, a missing record,
// a store that will not open — returns a Result<T> (or a Status when there is no value) holding a
// Failure: a code from a closed set, a sentence fit to show, and optional details keyed by field.
// Exceptions are kept for programmer errors and storage faults, and never leave a route's handler.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace umbra {

// The kinds of expected failure; each has one HTTP status and one wire code.
enum class Code {
  BadRequest,            // 400 invalid_request: unreadable input
  InvalidCode,           // 400 invalid_code: a wrong second-step code
  Unauthorized,          // 401 unauthorized: no valid session
  InvalidCredentials,    // 401 invalid_credentials
  ChallengeExpired,      // 401 challenge_expired
  Forbidden,             // 403 forbidden
  HumanCheckRequired,    // 403 human_check_required
  NotFound,              // 404 not_found
  Conflict,              // 409 conflict
  TooLarge,              // 413 invalid_request
  Invalid,               // 422 validation_failed: details keyed by the request's field names
  IdempotencyKeyReused,  // 422 idempotency_key_reused
  UpdateRequired,        // 426 update_required: the app build is older than the oldest trusted with the change
  RateLimited,           // 429 rate_limited
  Internal,              // 500 internal: the cause goes to the log, never to the answer
  Unavailable,           // 503 unavailable
};

int http_status(Code code);
std::string_view wire_code(Code code);

struct Failure {
  Code code = Code::Internal;
  std::string message;
  nlohmann::json details = nullptr;
};

// Shorthands for the failures routes and rules give most.
Failure invalid(nlohmann::json details, std::string message = "Some fields need fixing.");
Failure not_found(std::string message = "We could not find that.");
Failure forbidden(std::string message);
Failure conflict(std::string message);
Failure internal(std::string cause);

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const Failure& failure() const { return std::get<Failure>(state_); }
  const std::string& error() const { return failure().message; }

 private:
  std::variant<T, Failure> state_;
};

// A Result without a value: done, or refused with a Failure.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(std::move(failure)), failed_(true) {}  // NOLINT(google-explicit-constructor)
  static Status done() { return {}; }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Failure& failure() const { return failure_; }
  const std::string& error() const { return failure_.message; }

 private:
  Failure failure_;
  bool failed_ = false;
};

}  // namespace umbra
