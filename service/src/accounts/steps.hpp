#pragma once
// Steps several account routes share, built on the store: starting a session, sending a link by
// mail, counting sign-in tries, checking a second-step code.

#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/builds.hpp"
#include "core/db.hpp"

namespace umbra::accounts {

// Starts a session for the account; returns the bearer token (only its hash is stored).
std::string start_session(db::Conn& db, std::int64_t user_id, const std::string& label,
                          const builds::ClientBuild& build);
// Makes a single-use link token for `purpose` ("confirm" or "reset").
std::string make_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, std::int64_t ttl_ms);
// Queues the mail that asks the person to confirm their address.
void send_confirmation(db::Conn& db, const std::string& site_origin, std::int64_t user_id, const std::string& email);
// Wrong passwords and wrong second-step codes together that lock the account, counted in a row
// across sign-ins and challenges until one sign-in succeeds (or the password is reset).
inline constexpr int kMaxSignInTries = 10;
inline constexpr std::int64_t kSignInLockMs = 15 * clock::kMinute;

// One try at signing in (a password or a second-step code), counted as failed before it is
// checked: the count and the lock are one statement, so of simultaneous tries at most
// kMaxSignInTries are ever checked before the lock. Written at once, outside the request's
// transaction, so a refusal keeps it. Nullopt while the account is locked: nothing is checked then.
struct SignInTry {
  int count = 0;
  // The lock this try sets when it is the one that reaches the limit.
  std::string lock_until;
};
std::optional<SignInTry> take_sign_in_try(db::Conn& db, FairMutex& write_lock, std::int64_t user_id);
// A right password on a two-step account: the try is taken back (with the lock it set), but the
// count of earlier wrong tries stands until the second step succeeds.
void give_back_sign_in_try(db::Conn& db, std::int64_t user_id, const SignInTry& taken);

// Queues a password-reset link (good for an hour) to `email`, which must be the account's own address:
// the link goes nowhere else, and no answer ever carries it.
void send_reset_link(db::Conn& db, const std::string& site_origin, std::int64_t user_id, const std::string& email);
// Checks an authenticator code (or, with recovery allowed, an unused recovery code) against the
// account's active secret and spends what it used. Call inside the request's write transaction.
bool second_factor_ok(db::Conn& db, std::int64_t user_id, const std::string& typed, bool allow_recovery = true);

}  // namespace umbra::accounts
