/*
 * Issues sessions and mailed links, counts sign-in tries and checks second-step codes, leaving the
 * SQL to the store. Sessions and links take the same path: a random token is made, its hash is
 * stored, and the token itself goes to the caller or into a mail. A try is written before the
 * caller checks a password or code, and then stands, is given back or is cleared. Only taking a
 * try locks here; for the other writes the caller must hold the write lock or have begun its
 * transaction.
 */
#include "accounts/steps.hpp"

#include <mutex>

#include "accounts/store.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/store.hpp"

namespace umbra::accounts {

std::string start_session(db::Conn& db, std::int64_t user_id, const std::string& label,
                          const builds::ClientBuild& build) {
  auto token = crypto::random_token(32);
  store::add_session(db, user_id, umbra::store::new_id("d_"), crypto::sha256_hex(token), label, build,
                     clock::now_iso());
  return token;
}

std::string make_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, std::int64_t ttl_ms) {
  auto token = crypto::random_token(32);
  // Read once, so the creation and expiry times differ by exactly the lifetime.
  auto now = clock::now_ms();
  store::add_link(db, user_id, purpose, crypto::sha256_hex(token), clock::iso(now), clock::iso(now + ttl_ms));
  return token;
}

void send_confirmation(db::Conn& db, const std::string& site_origin, std::int64_t user_id, const std::string& email) {
  auto token = make_link(db, user_id, "confirm", 7 * clock::kDay);
  store::queue_mail(db, "email confirmation", email, "Confirm your email for Umbra Vazovodo",
                    "Open this link to confirm your address:\n" + site_origin + "/confirm-email?token=" + token +
                        "\n\nJobs you post reach mechanics once it is confirmed.",
                    clock::now_iso());
}

std::optional<SignInTry> take_sign_in_try(db::Conn& db, FairMutex& write_lock, std::int64_t user_id) {
  std::lock_guard writer(write_lock);
  auto now = clock::now_ms();
  // The lock time is fixed before the count is known, because it also serves as the mark of this
  // try: giving it back lifts a lock only when the times are equal. A try at 12:00 carries 12:15.
  SignInTry taken{0, clock::iso(now + kSignInLockMs)};
  auto count = store::take_sign_in_try(db, user_id, clock::iso(now), kMaxSignInTries, taken.lock_until);
  if (!count) return std::nullopt;
  taken.count = *count;
  return taken;
}

void give_back_sign_in_try(db::Conn& db, std::int64_t user_id, const SignInTry& taken) {
  store::give_back_sign_in_try(db, user_id, taken.lock_until);
}

void send_reset_link(db::Conn& db, const std::string& site_origin, std::int64_t user_id, const std::string& email) {
  auto token = make_link(db, user_id, "reset", clock::kHour);
  store::queue_mail(db, "password reset", email, "Set a new Umbra Vazovodo password",
                    "Open this link within an hour to set a new password:\n" + site_origin +
                        "/reset-password?token=" + token + "\n\nIf you did not ask for it, ignore this mail.",
                    clock::now_iso());
}

bool second_factor_ok(db::Conn& db, std::int64_t user_id, const std::string& typed, bool allow_recovery) {
  std::string code;
  // Spaces are dropped first, so "123 456" counts as six characters.
  for (char c : typed)
    if (c != ' ') code += c;
  auto state = store::totp(db, user_id);
  if (!state.secret) return false;
  auto key = crypto::base32_decode(*state.secret);
  if (key && code.size() == 6) {
    auto step = crypto::totp_match(*key, code, clock::now_ms() / 1000, state.last_step);
    // Six characters are tried as an authenticator code only; a miss does not go on to the
    // recovery codes.
    if (!step) return false;
    store::set_totp_last_step(db, user_id, *step);
    return true;
  }
  if (!allow_recovery) return false;
  std::string lower;
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Finding and spending the recovery code is one statement, so a true result means it is already
  // used up.
  return store::spend_recovery_code(db, user_id, crypto::sha256_hex(lower), clock::now_iso());
}

}  // namespace umbra::accounts
