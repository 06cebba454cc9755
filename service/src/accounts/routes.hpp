#pragma once
// The account route groups; the service lists them in its one route table.

#include "core/router.hpp"

namespace umbra::accounts {

// Sign-in with its second step, sign-up, the mechanic application, password reset, sign-out.
void session_routes(Router& r);
// The signed-in account: record, profile, devices, deletion, mechanics' duty and notifications.
void me_routes(Router& r);
// Two-step sign-in: off → set-up under way → on, with recovery codes.
void two_step_routes(Router& r);

}  // namespace umbra::accounts
