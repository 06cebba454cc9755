#pragma once
// The SQL under the contract: sessions behind bearer tokens, kept answers for Idempotency-Key
// replays and single-use human-check proofs.

#include <cstdint>
#include <optional>
#include <string>

#include "db.hpp"
#include "roles.hpp"

namespace umbra::contract_store {

// The account of a live session with this token hash, and when the session was last seen.
struct Session {
  User user;
  std::string last_seen_at;
  // The app build the session last reported.
  std::optional<std::string> client_platform, client_version;
};
std::optional<Session> session_by_token_hash(db::Conn& db, const std::string& token_hash);
void touch_session(db::Conn& db, std::int64_t session_id, const std::string& at);
// Records the app build a session now uses (after an update, without signing in again).
void set_session_build(db::Conn& db, std::int64_t session_id, const std::optional<std::string>& platform,
                       const std::optional<std::string>& version);

struct KeptAnswer {
  std::string request_hash;
  int status;
  std::string response;
};
std::optional<KeptAnswer> kept_answer(db::Conn& db, std::int64_t user_id, const std::string& key);
void keep_answer(db::Conn& db, std::int64_t user_id, const std::string& key, const KeptAnswer& answer,
                 const std::string& at);
void forget_answers_before(db::Conn& db, const std::string& at);

// Spends an unused, unexpired proof for `action`; false when there is none.
bool spend_human_proof(db::Conn& db, const std::string& token_hash, const std::string& action, const std::string& now);
void add_human_proof(db::Conn& db, const std::string& token_hash, const std::string& action,
                     const std::string& expires_at, const std::string& now);

}  // namespace umbra::contract_store
