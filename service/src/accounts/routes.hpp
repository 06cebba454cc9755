#pragma once
// The account route groups; the service lists them in its one route table.

#include <cstdint>
#include <string>

#include "accounts/steps.hpp"
#include "core/router.hpp"

namespace umbra::accounts {

// Sign-in with its second step, sign-up, the mechanic application, password reset, sign-out.
void session_routes(Router& r);
// The signed-in account: record, profile, devices, deletion, mechanics' duty and notifications.
void me_routes(Router& r);
// Two-step sign-in: off → set-up under way → on, with recovery codes.
void two_step_routes(Router& r);

// The refusal while the account is locked after too many wrong passwords or codes.
Failure too_many_tries();
// A wrong password on the account: its failed sign-in (with `detail`) on the security log, and
// the lockout when this try reached the limit. Takes the write lock.
void record_wrong_password(Ctx& ctx, std::int64_t user_id, const std::string& detail, const SignInTry& attempt);

}  // namespace umbra::accounts
