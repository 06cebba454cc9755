#pragma once
// The SQL of user support: an account by address with what explains a failed sign-in, and the
// addresses close to one that matches nothing. Nothing here decides anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "support/support.hpp"

namespace umbra::support::store {

struct Account {
  std::int64_t id;
  std::string public_id, email, full_name, role, created_at;
  std::optional<std::string> mfa_enabled_at, email_confirmed_at, locked_until;
  std::int64_t failed_sign_ins;
};
// The account that uses this address (any case), unless it was closed.
std::optional<Account> account(db::Conn& db, const std::string& email);

struct Resets {
  std::int64_t outstanding = 0;
  std::optional<std::string> last_issued_at;
};
Resets resets(db::Conn& db, std::int64_t user_id, const std::string& now);
// The mechanic's verification status and suspension, for mechanics.
struct MechanicStatus {
  std::string verification;
  std::optional<std::string> suspended_at, suspended_reason;
};
std::optional<MechanicStatus> mechanic_status(db::Conn& db, std::int64_t user_id);
// When every session from before was last ended for the account (sign-out everywhere, a new
// password, two-step removed), if ever.
std::optional<std::string> sessions_ended_at(db::Conn& db, std::int64_t user_id);

// Open accounts with the same name before the "@" or the same domain after it, at most `limit`:
// the pool the near misses are picked from.
std::vector<Candidate> lookalikes(db::Conn& db, const std::string& email, int limit);

}  // namespace umbra::support::store
