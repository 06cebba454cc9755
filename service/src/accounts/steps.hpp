#pragma once
// Steps several account routes share, built on the store: starting a session, sending a link by
// mail, checking a second-step code.

#include <cstdint>
#include <string>

#include "core/db.hpp"

namespace umbra::accounts {

// Starts a session for the account; returns the bearer token (only its hash is stored).
std::string start_session(db::Conn& db, std::int64_t user_id, const std::string& label);
// Makes a single-use link token for `purpose` ("confirm" or "reset").
std::string make_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, std::int64_t ttl_ms);
// Queues the mail that asks the person to confirm their address.
void send_confirmation(db::Conn& db, const std::string& site_origin, std::int64_t user_id, const std::string& email);
// Queues a password-reset link (good for an hour) to `email`, which must be the account's own address:
// the link goes nowhere else, and no answer ever carries it.
void send_reset_link(db::Conn& db, const std::string& site_origin, std::int64_t user_id, const std::string& email);
// Checks an authenticator code (or, with recovery allowed, an unused recovery code) against the
// account's active secret and spends what it used. Call inside the request's write transaction.
bool second_factor_ok(db::Conn& db, std::int64_t user_id, const std::string& typed, bool allow_recovery = true);

}  // namespace umbra::accounts
