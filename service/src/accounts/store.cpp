/*
 * Keeps the SQL for accounts, sessions, challenges, recovery codes, mailed links and mechanic
 * settings. Callers hand in times as ISO text, and the statements compare them as text, so they
 * must share one format. Tokens and recovery codes arrive already hashed. Some functions run
 * several statements and none opens a transaction, so the caller's transaction is what holds such
 * changes together. Conditional updates report through their row count or RETURNING whether they
 * applied, which lets a test and its change be one step.
 */
#include "accounts/store.hpp"

namespace umbra::accounts::store {

// Closed accounts are left out, so they look like unknown addresses to sign-in. The lock time is
// returned as it is stored, even when it has passed; the caller compares it with now.
std::optional<Credentials> credentials(db::Conn& db, const std::string& email) {
  auto st = db.prepare(
      "SELECT id, password_hash, mfa_enabled_at IS NOT NULL, locked_until FROM users "
      "WHERE email = ? AND deleted_at IS NULL");
  st.args(email);
  if (!st.step()) return std::nullopt;
  return Credentials{st.i64(0), st.text(1), st.i32(2) != 0, st.opt_text(3)};
}

std::string password_hash(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare("SELECT password_hash FROM users WHERE id = ?");
  st.args(user_id);
  return st.step() ? st.text(0) : std::string();
}

// Counts and locks in one statement. The right-hand sides read the old row, hence the + 1 in the
// test: with 9 stored and a limit of 10, the lock is set and RETURNING gives 10. A lock still
// running matches no row and gives nullopt. When a lock runs out the count stays, so the next try
// makes 11 and sets a new lock unless it is given back or cleared.
std::optional<int> take_sign_in_try(db::Conn& db, std::int64_t user_id, const std::string& now, int limit,
                                    const std::string& lock_until) {
  auto st = db.prepare(
      "UPDATE users SET failed_logins = failed_logins + 1, locked_until = CASE WHEN failed_logins + 1 >= ?1 "
      "THEN ?2 ELSE locked_until END WHERE id = ?3 AND (locked_until IS NULL OR locked_until <= ?4) "
      "RETURNING failed_logins");
  // The placeholders are numbered, so this order is ?1 to ?4 and not the order in which they
  // appear in the SQL.
  st.args(limit, lock_until, user_id, now);
  if (!st.step()) return std::nullopt;
  // Taken before the loop below, which steps past the row.
  int count = st.i32(0);
  // Run to the end, so the change is committed before the try is checked.
  while (st.step()) {
  }
  return count;
}

// Lifts the lock only if it carries the time this try set; a lock from another try stays. A tenth
// try locked until 12:15 goes back to 9 and no lock. MAX keeps the count from falling below zero
// when it was cleared in between.
void give_back_sign_in_try(db::Conn& db, std::int64_t user_id, const std::string& lock_until) {
  db.prepare(
        "UPDATE users SET failed_logins = MAX(failed_logins - 1, 0), "
        "locked_until = CASE WHEN locked_until = ?1 THEN NULL ELSE locked_until END WHERE id = ?2")
      .args(lock_until, user_id)
      .run();
}

// For a completed sign-in: unlike giving back one try, this forgets the earlier wrong ones and
// lifts a lock whoever set it.
void clear_failed_sign_ins(db::Conn& db, std::int64_t user_id) {
  db.prepare("UPDATE users SET failed_logins = 0, locked_until = NULL WHERE id = ?").args(user_id).run();
}

void add_challenge(db::Conn& db, std::int64_t user_id, const std::string& token_hash, const std::string& expires_at) {
  db.prepare("INSERT INTO mfa_challenges (user_id, token_hash, expires_at) VALUES (?, ?, ?)")
      .args(user_id, token_hash, expires_at)
      .run();
}

// The limit is tested and the attempt added in one statement, so simultaneous codes cannot pass
// it. With a limit of 5, a row at 4 goes to 5 and gives true; the next call changes no row and
// gives false, as does an unknown, spent or expired challenge.
bool count_challenge_attempt(db::Conn& db, const std::string& token_hash, const std::string& now, int max_attempts) {
  return db.prepare(
               "UPDATE mfa_challenges SET attempts = attempts + 1 WHERE token_hash = ? "
               "AND used_at IS NULL AND expires_at > ? AND attempts < ?")
             .args(token_hash, now, max_attempts)
             .run() == 1;
}

// Tests neither expiry nor attempts; count_challenge_attempt does that and has to come first.
std::optional<Challenge> unused_challenge(db::Conn& db, const std::string& token_hash) {
  auto st = db.prepare("SELECT id, user_id FROM mfa_challenges WHERE token_hash = ? AND used_at IS NULL");
  st.args(token_hash);
  if (!st.step()) return std::nullopt;
  return Challenge{st.i64(0), st.i64(1)};
}

void spend_challenge(db::Conn& db, std::int64_t challenge_id, const std::string& now) {
  db.prepare("UPDATE mfa_challenges SET used_at = ? WHERE id = ?").args(now, challenge_id).run();
}

// Reads the active secret, not the pending one. A missing account gives an empty state, which
// second_factor_ok treats as no secret.
TotpState totp(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare("SELECT totp_secret, totp_last_step FROM users WHERE id = ?");
  st.args(user_id);
  if (!st.step()) return {};
  return TotpState{st.opt_text(0), st.opt_i64(1)};
}

void set_totp_last_step(db::Conn& db, std::int64_t user_id, std::int64_t step) {
  db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ?").args(step, user_id).run();
}

// MIN(id) limits the update to one row even if the same hash is stored twice. Since only unused
// rows match, a second use of the code changes nothing and gives false.
bool spend_recovery_code(db::Conn& db, std::int64_t user_id, const std::string& code_hash, const std::string& now) {
  return db.prepare(
               "UPDATE recovery_codes SET used_at = ? WHERE id = (SELECT MIN(id) FROM recovery_codes "
               "WHERE user_id = ? AND code_hash = ? AND used_at IS NULL)")
             .args(now, user_id, code_hash)
             .run() == 1;
}

// The old codes go first, used ones included. Without the caller's transaction, a failure between
// the inserts would leave the account with only part of its new set.
void replace_recovery_codes(db::Conn& db, std::int64_t user_id, const std::vector<std::string>& code_hashes) {
  db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").args(user_id).run();
  for (const auto& hash : code_hashes)
    db.prepare("INSERT INTO recovery_codes (user_id, code_hash) VALUES (?, ?)").args(user_id, hash).run();
}

// The sub-select counts unused codes in the same read, so the flag and the count belong together.
// A missing account reads as off with no codes.
TwoStep two_step(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT mfa_enabled_at IS NOT NULL, totp_pending_secret, "
      "(SELECT COUNT(*) FROM recovery_codes WHERE user_id = users.id AND used_at IS NULL) FROM users WHERE id = ?");
  st.args(user_id);
  if (!st.step()) return {false, std::nullopt, 0};
  return TwoStep{st.i32(0) != 0, st.opt_text(1), st.i64(2)};
}

// An empty optional writes NULL, which is how a set-up is cancelled.
void set_pending_secret(db::Conn& db, std::int64_t user_id, const std::optional<std::string>& secret) {
  db.prepare("UPDATE users SET totp_pending_secret = ? WHERE id = ?").args(secret, user_id).run();
}

// Makes the pending secret the active one in a single update, so the account is not seen as on
// without a secret. The step of the confirming code is stored along with it.
void enable_two_step(db::Conn& db, std::int64_t user_id, const std::string& secret, std::int64_t step,
                     const std::string& now) {
  db.prepare(
        "UPDATE users SET totp_secret = ?, totp_pending_secret = NULL, totp_last_step = ?, "
        "mfa_enabled_at = ? WHERE id = ?")
      .args(secret, step, now, user_id)
      .run();
}

void disable_two_step(db::Conn& db, std::int64_t user_id) {
  // The last step is cleared with the secret, because it has a meaning only for codes of that
  // secret.
  db.prepare("UPDATE users SET totp_secret = NULL, totp_last_step = NULL, mfa_enabled_at = NULL WHERE id = ?")
      .args(user_id)
      .run();
  db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").args(user_id).run();
}

// Looks at closed accounts as well, but close_account replaces their address, so the person can
// sign up with it again.
bool email_taken(db::Conn& db, const std::string& email) {
  auto st = db.prepare("SELECT 1 FROM users WHERE email = ?");
  st.args(email);
  return st.step();
}

std::int64_t add_user(db::Conn& db, const NewUser& u, const std::string& now) {
  db.prepare(
        "INSERT INTO users (public_id, email, full_name, role, password_hash, phone, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .args(u.public_id, u.email, u.full_name, u.role, u.password_hash, u.phone, now)
      .run();
  // Must directly follow the insert on the same connection; another insert in between would change
  // the id.
  return db.last_id();
}

// The values are bound by position in the order of the column list, which differs from the order
// of the struct's fields. A new column needs its name, its mark and its argument in the same
// place.
void add_mechanic(db::Conn& db, std::int64_t user_id, const NewMechanic& m) {
  db.prepare(
        "INSERT INTO mechanics (user_id, certificate_number, is_ia, ia_expires_at, ratings, home_base, "
        "service_radius, years_experience, insurance_carrier, insurance_policy_number, insurance_expires_at, "
        "insurance_notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(user_id, m.certificate, m.is_ia, m.ia_expires, m.ratings, m.home_base, m.radius, m.years, m.carrier,
            m.policy, m.insurance_expires, m.insurance_notes)
      .run();
}

// The same time is bound twice, so a new session starts with its last-seen time equal to its
// creation time.
void add_session(db::Conn& db, std::int64_t user_id, const std::string& public_id, const std::string& token_hash,
                 const std::string& label, const builds::ClientBuild& build, const std::string& now) {
  db.prepare(
        "INSERT INTO sessions (public_id, user_id, token_hash, label, created_at, last_seen_at, client_platform, "
        "client_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .args(public_id, user_id, token_hash, label, now, now, build.platform, build.version)
      .run();
}

void revoke_session(db::Conn& db, std::int64_t session_id, const std::string& now) {
  db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ?").args(now, session_id).run();
}

// COALESCE keeps the time at which a session first ended: one revoked on Monday still says Monday
// after a sign-out everywhere on Friday.
void revoke_all_sessions(db::Conn& db, std::int64_t user_id, const std::string& now) {
  db.prepare("UPDATE sessions SET revoked_at = COALESCE(revoked_at, ?) WHERE user_id = ?").args(now, user_id).run();
}

// Needs both the public id and the account to match, so one account cannot end another's session.
// A session that had already ended still counts as changed and gives true, with its first time
// kept.
bool revoke_device(db::Conn& db, std::int64_t user_id, const std::string& public_id, const std::string& now) {
  return db.prepare("UPDATE sessions SET revoked_at = COALESCE(revoked_at, ?) WHERE public_id = ? AND user_id = ?")
             .args(now, public_id, user_id)
             .run() > 0;
}

// The first mark stands in the column list, so the current session is bound before the account.
// Ended sessions are kept only when revoked after `since`; the newest 50 are returned.
std::vector<Device> devices(db::Conn& db, std::int64_t user_id, std::int64_t current_session,
                            const std::string& since) {
  auto st = db.prepare(
      "SELECT public_id, label, id = ?, last_seen_at, revoked_at FROM sessions WHERE user_id = ? "
      "AND (revoked_at IS NULL OR revoked_at > ?) ORDER BY last_seen_at DESC LIMIT 50");
  st.args(current_session, user_id, since);
  std::vector<Device> list;
  while (st.step()) list.push_back({st.text(0), st.text(1), st.i32(2) != 0, st.text(3), st.opt_text(4)});
  return list;
}

// Only writes the row and sends nothing, so a mail queued in a transaction disappears with it if
// the request is refused.
void queue_mail(db::Conn& db, const std::string& kind, const std::string& to, const std::string& subject,
                const std::string& body, const std::string& now) {
  db.prepare("INSERT INTO outbox (kind, to_email, subject, body, created_at) VALUES (?, ?, ?, ?, ?)")
      .args(kind, to, subject, body, now)
      .run();
}

void add_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, const std::string& token_hash,
              const std::string& now, const std::string& expires_at) {
  db.prepare("INSERT INTO email_links (user_id, purpose, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?)")
      .args(user_id, purpose, token_hash, now, expires_at)
      .run();
}

// MAX over no rows still gives one row, holding NULL, so "no link yet" comes out of opt_text as an
// empty optional. Spent and expired links count too, since the time is used to limit how often
// links are sent.
std::optional<std::string> last_link_at(db::Conn& db, std::int64_t user_id, const std::string& purpose) {
  auto st = db.prepare("SELECT MAX(created_at) FROM email_links WHERE user_id = ? AND purpose = ?");
  st.args(user_id, purpose);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// The purpose must match, so a link for confirming an address cannot set a password. The read and
// the update are two statements: call this inside a write transaction, or two requests could both
// find the link unused.
std::optional<std::int64_t> spend_link(db::Conn& db, const std::string& token_hash, const std::string& purpose,
                                       const std::string& now) {
  auto st = db.prepare(
      "SELECT id, user_id FROM email_links WHERE token_hash = ? AND purpose = ? AND used_at IS NULL "
      "AND expires_at > ?");
  st.args(token_hash, purpose, now);
  if (!st.step()) return std::nullopt;
  auto id = st.i64(0);
  auto user = st.i64(1);
  db.prepare("UPDATE email_links SET used_at = ? WHERE id = ?").args(now, id).run();
  return user;
}

// Gives the account and the time of its newest reset link in one read. The time is empty when none
// was made; no result at all means an unknown or closed account.
std::optional<ResetTarget> reset_target(db::Conn& db, const std::string& email) {
  auto st = db.prepare(
      "SELECT u.id, (SELECT MAX(created_at) FROM email_links l WHERE l.user_id = u.id AND l.purpose = 'reset') "
      "FROM users u WHERE u.email = ? AND u.deleted_at IS NULL");
  st.args(email);
  if (!st.step()) return std::nullopt;
  return ResetTarget{st.i64(0), st.opt_text(1)};
}

// Also clears the wrong tries and the lock, which is what lets a person who is locked out get in
// by resetting the password.
void set_password(db::Conn& db, std::int64_t user_id, const std::string& hash) {
  db.prepare("UPDATE users SET password_hash = ?, failed_logins = 0, locked_until = NULL WHERE id = ?")
      .args(hash, user_id)
      .run();
}

// Confirms the address and releases the jobs held for it. The three job statements pick their rows
// by released_at IS NULL, so the update that fills it must come last; earlier, it would leave the
// list and the timeline with nothing to find. A second call keeps the first confirmation time.
std::vector<std::int64_t> confirm_email(db::Conn& db, std::int64_t user_id, const std::string& now) {
  db.prepare("UPDATE users SET email_confirmed_at = ? WHERE id = ? AND email_confirmed_at IS NULL")
      .args(now, user_id)
      .run();
  std::vector<std::int64_t> released;
  auto held = db.prepare("SELECT id FROM jobs WHERE operator_id = ? AND released_at IS NULL ORDER BY id");
  held.args(user_id);
  while (held.step()) released.push_back(held.i64(0));
  // Only jobs still in SUBMITTED get a timeline note, while the returned list and the release
  // cover held jobs of any status.
  db.prepare(
        "INSERT INTO timeline (job_id, status, note, at) SELECT id, status, ?, ? FROM jobs "
        "WHERE operator_id = ? AND released_at IS NULL AND status = 'SUBMITTED'")
      .args("Email confirmed; sent to mechanics", now, user_id)
      .run();
  db.prepare("UPDATE jobs SET released_at = ?, updated_at = ? WHERE operator_id = ? AND released_at IS NULL")
      .args(now, now, user_id)
      .run();
  return released;
}

std::optional<std::string> phone(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare("SELECT phone FROM users WHERE id = ?");
  st.args(user_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// The column numbers follow the SELECT list, so a column added in the middle shifts the ones after
// it. No row means the account is not a mechanic.
std::optional<MechanicRow> mechanic(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT is_available, verification_status, id_verification, payouts, home_base, service_radius, "
      "certificate_number, is_ia, ia_expires_at, ratings, years_experience FROM mechanics WHERE user_id = ?");
  st.args(user_id);
  if (!st.step()) return std::nullopt;
  return MechanicRow{st.i32(0) != 0, st.text(1),     st.text(2),     st.text(3), st.text(4), st.opt_text(5),
                     st.text(6),     st.i32(7) != 0, st.opt_text(8), st.text(9), st.i64(10)};
}

void set_name(db::Conn& db, std::int64_t user_id, const std::string& name) {
  db.prepare("UPDATE users SET full_name = ? WHERE id = ?").args(name, user_id).run();
}

// An empty radius writes NULL and so removes the one stored before.
void set_home_base(db::Conn& db, std::int64_t user_id, const std::string& home,
                   const std::optional<std::string>& radius) {
  db.prepare("UPDATE mechanics SET home_base = ?, service_radius = ? WHERE user_id = ?")
      .args(home, radius, user_id)
      .run();
}

void set_available(db::Conn& db, std::int64_t user_id, bool available) {
  db.prepare("UPDATE mechanics SET is_available = ? WHERE user_id = ?").args(available, user_id).run();
}

Notifications notifications(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare("SELECT notify_email, quiet_start, quiet_end, quiet_tz FROM mechanics WHERE user_id = ?");
  st.args(user_id);
  if (!st.step()) return {};
  return Notifications{st.i32(0) != 0, st.opt_i64(1), st.opt_i64(2), st.opt_text(3)};
}

// Writes all four columns at once, so empty optionals erase quiet hours saved earlier.
void set_notifications(db::Conn& db, std::int64_t user_id, const Notifications& n) {
  db.prepare("UPDATE mechanics SET notify_email = ?, quiet_start = ?, quiet_end = ?, quiet_tz = ? WHERE user_id = ?")
      .args(n.notify, n.quiet_start, n.quiet_end, n.quiet_tz, user_id)
      .run();
}

std::int64_t open_jobs(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT COUNT(*) FROM jobs WHERE (operator_id = ? OR mechanic_id = ?) "
      "AND status IN ('SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS')");
  // The account is bound once for each side of a job. A job with the same account on both sides
  // still counts once.
  st.args(user_id, user_id);
  // COUNT gives one row even when nothing matches, so the step needs no test.
  st.step();
  return st.i64(0);
}

// Keeps the user row, since jobs refer to it, and overwrites the personal fields. The caller
// builds the placeholder address from the public id, so closed accounts do not collide and the
// real address becomes free. With deleted_at set, credentials() and reset_target() no longer find
// the account.
void close_account(db::Conn& db, std::int64_t user_id, const std::string& placeholder_email, const std::string& now) {
  db.prepare(
        "UPDATE users SET email = ?, full_name = 'Former member', phone = NULL, password_hash = '!', "
        "totp_secret = NULL, totp_pending_secret = NULL, mfa_enabled_at = NULL, deleted_at = ? WHERE id = ?")
      .args(placeholder_email, now, user_id)
      .run();
  // Sessions are marked as ended, not deleted; those ended before keep their own time.
  revoke_all_sessions(db, user_id, now);
  // The loop binds just the account id, so a statement added here must have exactly one mark. The
  // mechanic row stays but goes off duty and gets no more job emails.
  for (const char* sql : {"DELETE FROM recovery_codes WHERE user_id = ?", "DELETE FROM alerts WHERE user_id = ?",
                          "DELETE FROM email_links WHERE user_id = ?",
                          "UPDATE mechanics SET is_available = 0, notify_email = 0 WHERE user_id = ?"})
    db.prepare(sql).args(user_id).run();
}

}  // namespace umbra::accounts::store
