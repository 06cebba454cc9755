#pragma once
// User support: why someone cannot sign in, and the four things the desk may do about it. The desk
// can clear a lockout, send a reset link to the account's own address, sign every device out and
// remove two-step sign-in; it can never read, set or check a password. No SQL, no HTTP.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/roles.hpp"

namespace umbra::support {

// Security events and near-miss addresses the look-up shows at most.
inline constexpr int kEventLimit = 20;
inline constexpr int kSuggestionLimit = 5;
// Removing two-step sign-in needs a reason at least this long, once trimmed.
inline constexpr size_t kMinReason = 10;

enum class Action { ClearLockout, Reset, SignOut, ClearTwoStep };

struct Request {
  Action action = Action::ClearLockout;
  std::string email, reason;
};
// `action` one of clear_lockout, reset, sign_out, clear_two_step; `email` the account's address;
// `reason` (trimmed, at most 1,000 characters) of at least 10 characters for clear_two_step.
Result<Request> read_request(const nlohmann::json& body);

// Support actions on staff accounts are for the owner alone, and the owner's own account is not
// changed from the desk by anyone: a phoned-in claim must never strip a dispatcher's protection.
Status may_act_on(Role actor, Role target);

// What the look-up knows about an account, for the findings.
struct Facts {
  Role role = Role::Operator;
  std::int64_t failed_sign_ins = 0;
  // Seconds until the lock lifts; 0 when not locked.
  std::int64_t locked_seconds = 0;
  bool two_step = false;
  bool email_confirmed = true;
  std::int64_t outstanding_resets = 0;
  // Minutes since the last sign-in the log remembers.
  std::optional<std::int64_t> minutes_since_sign_in;
  std::optional<std::string> mechanic_status;
};
struct Finding {
  std::string summary;
  bool likely_cause = false;
};
// The sentences of the look-up for an account, the likely causes first.
std::vector<Finding> findings(const Facts& facts);

// Whole minutes, rounded up, for a number of seconds.
std::int64_t minutes_up(std::int64_t seconds);

struct Candidate {
  std::string email, full_name;
};
// The addresses that look close to `typed` (same name at another domain, or a few letters off),
// closest first, at most `limit` + 1 (the extra one says there are more).
std::vector<Candidate> near_misses(const std::string& typed, const std::vector<Candidate>& pool, int limit);

}  // namespace umbra::support
