/*
 * Reads and writes a mechanic's profile, payout and identity state, and the single-use links
 * behind the hosted pages. A link goes from open_link through link to spend_link, and a null
 * used_at marks it as open throughout. Nothing here locks or opens a transaction, so a caller that
 * checks a link and then acts on it must hold both steps together.
 */
#include "mechanics/store.hpp"

namespace umbra::mechanics::store {

// Empty for an unknown id, a deleted user or a user without a mechanics row. Columns are read by
// position, so the SELECT list and the Profile fields must keep the same order.
std::optional<Profile> profile(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(
      "SELECT u.id, u.full_name, m.home_base, m.service_radius, m.ratings, m.is_ia, m.is_available, "
      "m.years_experience, m.verification_status, m.id_verification FROM users u JOIN mechanics m ON m.user_id = u.id "
      "WHERE u.public_id = ? AND u.deleted_at IS NULL");
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  return Profile{st.i64(0),      st.text(1),     st.text(2), st.opt_text(3), st.text(4),
                 st.i32(5) != 0, st.i32(6) != 0, st.i64(7),  st.text(8),     st.text(9)};
}

bool works_for(db::Conn& db, std::int64_t operator_id, std::int64_t mechanic_id) {
  // The numbered placeholders let one bound mechanic_id serve both tests. A mechanic who answered
  // a job but was not chosen still matches through EXISTS.
  auto st = db.prepare(
      "SELECT 1 FROM jobs j WHERE j.operator_id = ?1 AND (j.mechanic_id = ?2 OR EXISTS "
      "(SELECT 1 FROM responses r WHERE r.job_id = j.id AND r.mechanic_id = ?2)) LIMIT 1");
  st.args(operator_id, mechanic_id);
  return st.step();
}

void open_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, const std::string& token_hash,
               const std::string& now, const std::string& expires_at) {
  // This must run before the insert, or it would close the new link too. A replaced link then
  // looks just like a spent one.
  db.prepare("UPDATE hosted_links SET used_at = ? WHERE user_id = ? AND purpose = ? AND used_at IS NULL")
      .args(now, user_id, purpose)
      .run();
  db.prepare("INSERT INTO hosted_links (user_id, purpose, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?)")
      .args(user_id, purpose, token_hash, now, expires_at)
      .run();
}

// Returns spent and expired links as well, so the caller can say why one is refused.
std::optional<Link> link(db::Conn& db, const std::string& token_hash) {
  auto st = db.prepare("SELECT id, user_id, purpose, expires_at, used_at FROM hosted_links WHERE token_hash = ?");
  st.args(token_hash);
  if (!st.step()) return std::nullopt;
  return Link{st.i64(0), st.i64(1), st.text(2), st.text(3), st.opt_text(4)};
}

// The used_at test inside the update decides the winner: the first call changes one row, a second
// changes none and returns false.
bool spend_link(db::Conn& db, std::int64_t link_id, const std::string& now) {
  return db.prepare("UPDATE hosted_links SET used_at = ? WHERE id = ? AND used_at IS NULL").args(now, link_id).run() ==
         1;
}

std::optional<Standing> standing(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT u.full_name, m.payouts, m.id_verification, m.id_name FROM users u JOIN mechanics m ON m.user_id = u.id "
      "WHERE u.id = ? AND u.deleted_at IS NULL");
  st.args(user_id);
  if (!st.step()) return std::nullopt;
  return Standing{st.text(0), st.text(1), st.text(2), st.opt_text(3)};
}

void set_payouts(db::Conn& db, std::int64_t user_id, const std::string& state) {
  db.prepare("UPDATE mechanics SET payouts = ? WHERE user_id = ?").args(state, user_id).run();
}

void set_id_check(db::Conn& db, std::int64_t user_id, const std::string& state,
                  const std::optional<std::string>& id_name) {
  // Without a name, the stored id_name is left as it is rather than cleared.
  if (id_name)
    db.prepare("UPDATE mechanics SET id_verification = ?, id_name = ? WHERE user_id = ?")
        .args(state, *id_name, user_id)
        .run();
  else
    db.prepare("UPDATE mechanics SET id_verification = ? WHERE user_id = ?").args(state, user_id).run();
}

}  // namespace umbra::mechanics::store
