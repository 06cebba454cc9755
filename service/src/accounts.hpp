#pragma once
// What several routes share about accounts: the password rule, sessions, mail and the account record.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db.hpp"
#include "http.hpp"

namespace umbra::accounts {

// The reason a new password is refused, or empty when it is acceptable.
std::string password_problem(const std::string& password);

// Starts a session for the account; returns the bearer token (only its hash is stored).
std::string start_session(db::Conn& conn, std::int64_t user_id, const std::string& label);

// Queues a mail in the outbox.
void queue_mail(db::Conn& conn, const std::string& to, const std::string& subject, const std::string& body);
// Makes a single-use link token for `purpose` ("confirm" or "reset").
std::string make_link(db::Conn& conn, std::int64_t user_id, const std::string& purpose, std::int64_t ttl_ms);
// Queues the mail that asks the person to confirm their address.
void send_confirmation(Ctx& ctx, std::int64_t user_id, const std::string& email);

// Marks the address confirmed and sends the operator's held jobs to mechanics.
void confirm_email(db::Conn& conn, std::int64_t user_id);

// The account record answered by GET /me.
nlohmann::json account_record(Ctx& ctx);
// The `mechanic` object of the account record, or null when the account is not a mechanic's.
nlohmann::json mechanic_record(db::Conn& conn, std::int64_t user_id);

// The device label as sent, trimmed and cut to a sensible length.
std::string device_label(const nlohmann::json& body);

// Checks an authenticator code (or, with recovery allowed, an unused recovery code) against the
// account's active secret and spends what it used. Call inside the request's write transaction.
bool second_factor_ok(Ctx& ctx, std::int64_t user_id, const std::string& typed, bool allow_recovery = true);

// Whether version text a is older than b ("0.2.1" < "0.10.0").
bool version_older(const std::string& a, const std::string& b);

}  // namespace umbra::accounts
