/*
 * Reads what the support desk shows about an account, one prepared SELECT per function with the
 * values bound as parameters. Results are filled by column position, so a SELECT list and the
 * struct built from it have to change together. `lookalikes` gathers the pool that `near_misses`
 * ranks.
 */
#include "support/store.hpp"

namespace umbra::support::store {

std::optional<Account> account(db::Conn& db, const std::string& email) {
  auto st = db.prepare(
      "SELECT id, public_id, email, full_name, role, created_at, mfa_enabled_at, email_confirmed_at, locked_until, "
      "failed_logins FROM users WHERE email = ? AND deleted_at IS NULL");
  st.args(email);
  if (!st.step()) return std::nullopt;
  return Account{st.i64(0),  st.text(1),     st.text(2),     st.text(3),     st.text(4),
                 st.text(5), st.opt_text(6), st.opt_text(7), st.opt_text(8), st.i64(9)};
}

// The aggregates give one row even for a user without links: a count of 0 and no date. One used
// link and one still valid count as 1, while the latest date covers used and expired links too.
Resets resets(db::Conn& db, std::int64_t user_id, const std::string& now) {
  auto st = db.prepare(
      "SELECT COUNT(CASE WHEN used_at IS NULL AND expires_at > ? THEN 1 END), MAX(created_at) FROM email_links "
      "WHERE user_id = ? AND purpose = 'reset'");
  st.args(now, user_id);
  if (!st.step()) return {};
  return Resets{st.i64(0), st.opt_text(1)};
}

// The reason is read only while a suspension stands, so one left over from a lifted suspension is
// not shown.
std::optional<MechanicStatus> mechanic_status(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT verification_status, suspended_at, CASE WHEN suspended_at IS NOT NULL THEN suspended_reason END "
      "FROM mechanics WHERE user_id = ?");
  st.args(user_id);
  if (!st.step()) return std::nullopt;
  return MechanicStatus{st.text(0), st.opt_text(1), st.opt_text(2)};
}

std::optional<std::string> sessions_ended_at(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT MAX(created_at) FROM security_events WHERE user_id = ? "
      "AND type IN ('SIGNED_OUT_EVERYWHERE', 'PASSWORD_RESET', 'TWO_STEP_REMOVED')");
  st.args(user_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

std::vector<Candidate> lookalikes(db::Conn& db, const std::string& email, int limit) {
  auto at = email.find('@');
  if (at == std::string::npos) return {};
  // LIKE's wildcards in the address are taken literally.
  auto escape = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '%' || c == '_' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  auto st = db.prepare(
      "SELECT email, full_name FROM users WHERE deleted_at IS NULL "
      "AND (email LIKE ?1 ESCAPE '\\' OR email LIKE ?2 ESCAPE '\\') LIMIT ?3");
  st.args(escape(email.substr(0, at)) + "@%", "%@" + escape(email.substr(at + 1)), limit);
  std::vector<Candidate> out;
  while (st.step()) out.push_back({st.text(0), st.text(1)});
  return out;
}

}  // namespace umbra::support::store
