/*
 * Maps each failure code to its HTTP status and its wire name, and builds the common failures. The
 * two switches are independent, so a new code needs a case in both. Neither has a default, which
 * lets a compiler that checks switches over enumerations warn about a code left out.
 */
#include "result.hpp"

namespace umbra {

int http_status(Code code) {
  switch (code) {
    case Code::BadRequest:
    case Code::InvalidCode:
      return 400;
    case Code::Unauthorized:
    case Code::InvalidCredentials:
    case Code::ChallengeExpired:
      return 401;
    case Code::Forbidden:
    case Code::HumanCheckRequired:
      return 403;
    case Code::NotFound:
      return 404;
    case Code::Conflict:
      return 409;
    case Code::TooLarge:
      return 413;
    case Code::Invalid:
    case Code::IdempotencyKeyReused:
      return 422;
    case Code::UpdateRequired:
      return 426;
    case Code::RateLimited:
      return 429;
    case Code::Internal:
      return 500;
    case Code::Unavailable:
      return 503;
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer; it counts
  // as an internal failure, as it does in wire_code.
  return 500;
}

std::string_view wire_code(Code code) {
  switch (code) {
    case Code::BadRequest:
      return "invalid_request";
    case Code::InvalidCode:
      return "invalid_code";
    case Code::Unauthorized:
      return "unauthorized";
    case Code::InvalidCredentials:
      return "invalid_credentials";
    case Code::ChallengeExpired:
      return "challenge_expired";
    case Code::Forbidden:
      return "forbidden";
    case Code::HumanCheckRequired:
      return "human_check_required";
    case Code::NotFound:
      return "not_found";
    case Code::Conflict:
      return "conflict";
    case Code::TooLarge:
      // Shares its name with BadRequest, so only the status, 413 against 400, tells the two apart.
      return "invalid_request";
    case Code::Invalid:
      return "validation_failed";
    case Code::IdempotencyKeyReused:
      return "idempotency_key_reused";
    case Code::UpdateRequired:
      return "update_required";
    case Code::RateLimited:
      return "rate_limited";
    case Code::Internal:
      return "internal";
    case Code::Unavailable:
      return "unavailable";
  }
  return "internal";
}

// The one shorthand that carries details; the others set them to JSON null.
Failure invalid(nlohmann::json details, std::string message) {
  return {Code::Invalid, std::move(message), std::move(details)};
}
Failure not_found(std::string message) { return {Code::NotFound, std::move(message), nullptr}; }
Failure forbidden(std::string message) { return {Code::Forbidden, std::move(message), nullptr}; }
Failure conflict(std::string message) { return {Code::Conflict, std::move(message), nullptr}; }
// The cause is stored as the message, so code that turns this failure into an answer has to keep
// that text out of it.
Failure internal(std::string cause) { return {Code::Internal, std::move(cause), nullptr}; }

}  // namespace umbra
