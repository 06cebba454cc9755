/*
 * Runs the SQL for sessions, kept answers and human proofs on whichever connection the caller
 * passes in. These functions open no transaction and take no lock, so a caller that needs several
 * of them to succeed together must hold its own transaction. Times arrive as ISO text and are
 * compared as text, which works only while they all share one fixed format.
 */
#include "contract_store.hpp"

namespace umbra::contract_store {

std::optional<Session> session_by_token_hash(db::Conn& db, const std::string& token_hash) {
  auto st = db.prepare(
      "SELECT u.id, u.public_id, u.email, u.full_name, u.role, u.email_confirmed_at IS NOT NULL, "
      "u.mfa_enabled_at IS NOT NULL, s.id, s.last_seen_at, s.client_platform, s.client_version FROM sessions s JOIN "
      "users u ON u.id = s.user_id "
      "WHERE s.token_hash = ? AND s.revoked_at IS NULL AND u.deleted_at IS NULL");
  st.args(token_hash);
  if (!st.step()) return std::nullopt;
  // Columns are read by position, so a change to the SELECT list must be matched in the indexes
  // here and below. A role name that does not parse throws instead of signing the account in with
  // a guessed role.
  auto role = kRoleNames.parse(st.text(4));
  if (!role) throw db::Fault("unknown role in the store");
  return Session{User{st.i64(0), st.text(1), st.text(2), st.text(3), *role, st.i32(5) != 0, st.i32(6) != 0, st.i64(7)},
                 st.text(8), st.opt_text(9), st.opt_text(10)};
}

void touch_session(db::Conn& db, std::int64_t session_id, const std::string& at) {
  db.prepare("UPDATE sessions SET last_seen_at = ? WHERE id = ?").args(at, session_id).run();
}

void set_session_build(db::Conn& db, std::int64_t session_id, const std::optional<std::string>& platform,
                       const std::optional<std::string>& version) {
  db.prepare("UPDATE sessions SET client_platform = ?, client_version = ? WHERE id = ?")
      .args(platform, version, session_id)
      .run();
}

std::optional<KeptAnswer> kept_answer(db::Conn& db, std::int64_t user_id, const std::string& key) {
  auto st = db.prepare("SELECT request_hash, status, response FROM idempotency WHERE user_id = ? AND key = ?");
  st.args(user_id, key);
  if (!st.step()) return std::nullopt;
  return KeptAnswer{st.text(0), st.i32(1), st.text(2)};
}

void keep_answer(db::Conn& db, std::int64_t user_id, const std::string& key, const KeptAnswer& answer,
                 const std::string& at) {
  db.prepare(
        "INSERT INTO idempotency (user_id, key, request_hash, status, response, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?)")
      .args(user_id, key, answer.request_hash, answer.status, answer.response, at)
      .run();
}

void forget_answers_before(db::Conn& db, const std::string& at) {
  db.prepare("DELETE FROM idempotency WHERE created_at < ?").args(at).run();
}

bool spend_human_proof(db::Conn& db, const std::string& token_hash, const std::string& action, const std::string& now) {
  // Checking and spending happen in one UPDATE, so two requests with the same proof cannot both
  // see a changed row. Zero rows means the proof is unknown, used, expired or meant for another
  // action.
  return db.prepare(
               "UPDATE human_proofs SET used_at = ? WHERE token_hash = ? AND action = ? "
               "AND used_at IS NULL AND expires_at > ?")
             .args(now, token_hash, action, now)
             .run() == 1;
}

void add_human_proof(db::Conn& db, const std::string& token_hash, const std::string& action,
                     const std::string& expires_at, const std::string& now) {
  // Expired proofs are cleared whenever a new one is added, which keeps the table from growing
  // without end.
  db.prepare("DELETE FROM human_proofs WHERE expires_at < ?").args(now).run();
  db.prepare("INSERT INTO human_proofs (token_hash, action, expires_at) VALUES (?, ?, ?)")
      .args(token_hash, action, expires_at)
      .run();
}

}  // namespace umbra::contract_store
