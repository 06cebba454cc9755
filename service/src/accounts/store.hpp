#pragma once
// The SQL of accounts: users, mechanics' settings, sessions, second-step secrets and codes,
// e-mail links and the outbox. Nothing here decides anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/builds.hpp"
#include "core/db.hpp"

namespace umbra::accounts::store {

struct Credentials {
  std::int64_t id;
  std::string password_hash;
  bool mfa_on;
  std::optional<std::string> locked_until;
};
std::optional<Credentials> credentials(db::Conn& db, const std::string& email);
std::string password_hash(db::Conn& db, std::int64_t user_id);
// Counts a sign-in try as failed before it is checked, in one statement: only while the account is
// not locked at `now`, and locking it until `lock_until` when the count reaches `limit`. Gives the
// new count, or nullopt when the account is locked (and nothing was counted).
std::optional<int> take_sign_in_try(db::Conn& db, std::int64_t user_id, const std::string& now, int limit,
                                    const std::string& lock_until);
// Takes one counted try back, lifting the lock `lock_until` when that try set it.
void give_back_sign_in_try(db::Conn& db, std::int64_t user_id, const std::string& lock_until);
void clear_failed_sign_ins(db::Conn& db, std::int64_t user_id);

void add_challenge(db::Conn& db, std::int64_t user_id, const std::string& token_hash, const std::string& expires_at);
// Counts an attempt on a live challenge with fewer than `max_attempts`; false when there is none.
bool count_challenge_attempt(db::Conn& db, const std::string& token_hash, const std::string& now, int max_attempts);
struct Challenge {
  std::int64_t id, user_id;
};
std::optional<Challenge> unused_challenge(db::Conn& db, const std::string& token_hash);
void spend_challenge(db::Conn& db, std::int64_t challenge_id, const std::string& now);

struct TotpState {
  std::optional<std::string> secret;
  std::optional<std::int64_t> last_step;
};
TotpState totp(db::Conn& db, std::int64_t user_id);
void set_totp_last_step(db::Conn& db, std::int64_t user_id, std::int64_t step);
// Spends the oldest unused recovery code with this hash; false when there is none.
bool spend_recovery_code(db::Conn& db, std::int64_t user_id, const std::string& code_hash, const std::string& now);
void replace_recovery_codes(db::Conn& db, std::int64_t user_id, const std::vector<std::string>& code_hashes);

struct TwoStep {
  bool enabled;
  std::optional<std::string> pending_secret;
  std::int64_t codes_left;
};
TwoStep two_step(db::Conn& db, std::int64_t user_id);
void set_pending_secret(db::Conn& db, std::int64_t user_id, const std::optional<std::string>& secret);
void enable_two_step(db::Conn& db, std::int64_t user_id, const std::string& secret, std::int64_t step,
                     const std::string& now);
void disable_two_step(db::Conn& db, std::int64_t user_id);

bool email_taken(db::Conn& db, const std::string& email);
struct NewUser {
  std::string public_id, role, full_name, email, password_hash;
  std::optional<std::string> phone;
};
std::int64_t add_user(db::Conn& db, const NewUser& user, const std::string& now);
struct NewMechanic {
  std::string certificate;
  bool is_ia;
  std::optional<std::string> ia_expires, radius, carrier, policy, insurance_expires, insurance_notes;
  std::string ratings, home_base;
  std::int64_t years;
};
void add_mechanic(db::Conn& db, std::int64_t user_id, const NewMechanic& m);

// A new session, with the app build it signed in with.
void add_session(db::Conn& db, std::int64_t user_id, const std::string& public_id, const std::string& token_hash,
                 const std::string& label, const builds::ClientBuild& build, const std::string& now);
void revoke_session(db::Conn& db, std::int64_t session_id, const std::string& now);
void revoke_all_sessions(db::Conn& db, std::int64_t user_id, const std::string& now);
// Revokes one session of the account by its public id; false when it is not theirs.
bool revoke_device(db::Conn& db, std::int64_t user_id, const std::string& public_id, const std::string& now);
struct Device {
  std::string id, label;
  bool current;
  std::string last_seen_at;
  std::optional<std::string> revoked_at;
};
std::vector<Device> devices(db::Conn& db, std::int64_t user_id, std::int64_t current_session, const std::string& since);

// Puts a mail into the outbox; `kind` says what it is ("password reset") on the desk's dead letters.
void queue_mail(db::Conn& db, const std::string& kind, const std::string& to, const std::string& subject,
                const std::string& body, const std::string& now);
void add_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, const std::string& token_hash,
              const std::string& now, const std::string& expires_at);
std::optional<std::string> last_link_at(db::Conn& db, std::int64_t user_id, const std::string& purpose);
// Spends an unused, unexpired link; gives its account.
std::optional<std::int64_t> spend_link(db::Conn& db, const std::string& token_hash, const std::string& purpose,
                                       const std::string& now);
struct ResetTarget {
  std::int64_t user_id;
  std::optional<std::string> last_reset_at;
};
std::optional<ResetTarget> reset_target(db::Conn& db, const std::string& email);
void set_password(db::Conn& db, std::int64_t user_id, const std::string& hash);
// Marks the address confirmed and releases the operator's held jobs to mechanics; gives the row ids
// of the jobs it released.
std::vector<std::int64_t> confirm_email(db::Conn& db, std::int64_t user_id, const std::string& now);

std::optional<std::string> phone(db::Conn& db, std::int64_t user_id);
struct MechanicRow {
  bool available;
  std::string verification, id_verification, payouts, home_base;
  std::optional<std::string> radius;
  std::string certificate;
  bool is_ia;
  std::optional<std::string> ia_expires;
  std::string ratings;
  std::int64_t years;
};
std::optional<MechanicRow> mechanic(db::Conn& db, std::int64_t user_id);
void set_name(db::Conn& db, std::int64_t user_id, const std::string& name);
void set_home_base(db::Conn& db, std::int64_t user_id, const std::string& home,
                   const std::optional<std::string>& radius);
void set_available(db::Conn& db, std::int64_t user_id, bool available);
struct Notifications {
  bool notify;
  std::optional<std::int64_t> quiet_start, quiet_end;
  std::optional<std::string> quiet_tz;
};
Notifications notifications(db::Conn& db, std::int64_t user_id);
void set_notifications(db::Conn& db, std::int64_t user_id, const Notifications& n);

// Jobs still open with the account as operator or assigned mechanic.
std::int64_t open_jobs(db::Conn& db, std::int64_t user_id);
// Removes the sign-in and personal details, keeping job records; takes a mechanic off duty.
void close_account(db::Conn& db, std::int64_t user_id, const std::string& placeholder_email, const std::string& now);

}  // namespace umbra::accounts::store
