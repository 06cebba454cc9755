// Sign-in with its second step, sign-up, the mechanic application, password reset, sign-out.
#include "accounts/accounts.hpp"
#include "accounts/routes.hpp"
#include "accounts/steps.hpp"
#include "accounts/store.hpp"
#include "core/builds.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/store.hpp"
#include "security_log/security_log.hpp"

namespace umbra::accounts {

namespace {

// Per challenge, beside the account's limit of ten. Five wrong codes bring the account to 5; a new
// right password takes try 6 and gives it back; five more wrong codes on the new challenge reach
// 10 and lock the account.
constexpr int kMaxCodeAttempts = 5;
// One text for a missing account and a wrong password, so the answer does not tell which it was.
const std::string kBadCredentials = "That email and password do not match an account.";
const std::string kEmailTaken = "An account already uses this email. Sign in, or reset the password.";

// Shared by unknown, spent, expired and used-up challenges; the client has to start again in each
// case.
Failure expired_challenge() { return {Code::ChallengeExpired, "That sign-in has expired. Sign in again."}; }

// Writes through the request's connection, so call it after ctx.write() or, as
// record_wrong_password does, with the write lock held.
void log_event(Ctx& ctx, std::int64_t user_id, security_log::Type type, std::string detail = {}) {
  security_log::record(ctx.db, {user_id, type, std::move(detail), security_log::ip_of(ctx), std::nullopt});
}

// The order matters: human check, form, lock, counted try, password, and only then the write
// transaction. An account with two-step sign-in leaves with a challenge for complete_mfa; another
// leaves with a session token.
Reply sign_in(Ctx& ctx) {
  if (auto human = check_human(ctx, "signin"); !human) return human.failure();
  auto form = read_sign_in(ctx.body);
  if (!form) return form.failure();
  auto account = store::credentials(ctx.db, form->email);
  // An early way out that spares a write. The deciding test is in take_sign_in_try, which checks
  // the lock and counts in one statement.
  if (account && account->locked_until && *account->locked_until > clock::now_iso()) return too_many_tries();
  // The try is counted before the password is checked, so simultaneous guesses cannot pass the lock.
  std::optional<SignInTry> attempt;
  if (account) {
    attempt = take_sign_in_try(ctx.db, ctx.app.write_lock, account->id);
    if (!attempt) return too_many_tries();
  }
  // A missing account costs the same time as a wrong password, so timing tells nothing.
  static const std::string dummy = crypto::hash_password("not-a-real-password!").value_or("");
  bool good = crypto::verify_password(account ? account->password_hash : dummy, form->password);
  if (!account || !good) {
    // The attempt has a value whenever the account does, since a locked account has already
    // returned.
    if (account) record_wrong_password(ctx, account->id, "wrong password", *attempt);
    return Failure{Code::InvalidCredentials, kBadCredentials};
  }
  ctx.write();
  if (account->mfa_on) {
    // The password alone does not sign in: wrong codes counted so far stand until a code is right.
    give_back_sign_in_try(ctx.db, account->id, *attempt);
    // The client gets the token and the store only its hash; complete_mfa hashes what it is sent
    // to find the row, which is good for ten minutes.
    auto challenge = crypto::random_token(32);
    store::add_challenge(ctx.db, account->id, crypto::sha256_hex(challenge),
                         clock::iso(clock::now_ms() + 10 * clock::kMinute));
    return ok(json{{"mfaRequired", true}, {"challengeToken", challenge}});
  }
  // With no second step the sign-in is complete here, so the whole count goes back to zero, not
  // just this try.
  store::clear_failed_sign_ins(ctx.db, account->id);
  auto token = start_session(ctx.db, account->id, device_label(ctx.body), builds::of(ctx.req));
  log_event(ctx, account->id, security_log::Type::SignedIn, device_label(ctx.body));
  return ok(json{{"token", token}, {"mfaRequired", false}});
}

// Works in two parts. Both counts are written before ctx.write(), so they outlast a refusal; the
// code is then checked and spent inside the transaction together with the challenge and the new
// session.
Reply complete_mfa(Ctx& ctx) {
  Form form(ctx.body);
  auto challenge = form.text("challengeToken", 200, "The sign-in has expired. Sign in again.");
  auto code = form.text("code", 40, "Enter the code from your authenticator app.");
  if (!form.ok()) return form.refusal("Enter the code from your authenticator app.");
  auto hash = crypto::sha256_hex(challenge);
  // The attempt is counted before the code is checked, and survives a wrong code: five a
  // challenge, and on the account with its wrong passwords, across challenges.
  if (!store::count_challenge_attempt(ctx.db, hash, clock::now_iso(), kMaxCodeAttempts)) return expired_challenge();
  // Needed for the account id, which the counting statement does not return. Expiry and the
  // attempt limit were tested by that statement.
  auto found = store::unused_challenge(ctx.db, hash);
  if (!found) return expired_challenge();
  auto attempt = take_sign_in_try(ctx.db, ctx.app.write_lock, found->user_id);
  if (!attempt) return too_many_tries();
  ctx.write();
  // Looked up again inside the transaction, because another request may have spent the challenge
  // since the first read. Without this, one challenge could start two sessions.
  if (!store::unused_challenge(ctx.db, hash)) return expired_challenge();
  if (!second_factor_ok(ctx.db, found->user_id, code)) {
    // The refusal below rolls the transaction back, and an entry from log_event would go with it,
    // so these entries go through record_refused.
    auto ip = security_log::ip_of(ctx);
    security_log::record_refused(
        ctx, {found->user_id, security_log::Type::SignInFailed, "wrong two-step code", ip, std::nullopt});
    if (attempt->count >= kMaxSignInTries)
      security_log::record_refused(ctx, {found->user_id, security_log::Type::LockedOut,
                                         "15 minutes, after too many wrong tries", ip, std::nullopt});
    return Failure{Code::InvalidCode, "That code did not match. Try the newest code from your app."};
  }
  // Clears this try along with earlier wrong passwords and codes, so no try has to be given back.
  store::clear_failed_sign_ins(ctx.db, found->user_id);
  store::spend_challenge(ctx.db, found->id, clock::now_iso());
  log_event(ctx, found->user_id, security_log::Type::SignedIn, device_label(ctx.body) + " · with a two-step code");
  return ok(json{{"token", start_session(ctx.db, found->user_id, device_label(ctx.body), builds::of(ctx.req))}});
}

// Call inside the write transaction after email_taken. An empty phone is stored as NULL; the
// return value is the internal row id, not the public "u_" one.
std::int64_t add_account(Ctx& ctx, Role role, const std::string& name, const std::string& email,
                         const std::string& hash, const std::string& phone) {
  return store::add_user(ctx.db,
                         {umbra::store::new_id("u_"), to_string(role), name, email, hash,
                          phone.empty() ? std::optional<std::string>() : phone},
                         clock::now_iso());
}

// The password is hashed before ctx.write() to keep slow work out of the transaction. The person
// is signed in at once, before the address is confirmed.
Reply sign_up(Ctx& ctx) {
  if (auto human = check_human(ctx, "signup"); !human) return human.failure();
  auto form = read_sign_up(ctx.body);
  if (!form) return form.failure();
  auto hash = crypto::hash_password(form->password);
  if (!hash) return Failure{Code::Unavailable, "We are busy right now. Try again in a moment."};
  ctx.write();
  // Asked inside the transaction, so two sign-ups with the same address cannot both find it free.
  if (store::email_taken(ctx.db, form->email)) return invalid(json{{"email", kEmailTaken}});
  auto id = add_account(ctx, Role::Operator, form->full_name, form->email, *hash, "");
  send_confirmation(ctx.db, ctx.app.site_origin, id, form->email);
  return created(json{{"token", start_session(ctx.db, id, device_label(ctx.body), builds::of(ctx.req))}});
}

// Follows sign_up, with the airport lookup handed in as a function so that the form rules need no
// database. The user and the mechanic row are added in one transaction, so neither is left without
// the other.
Reply apply_as_mechanic(Ctx& ctx) {
  if (auto human = check_human(ctx, "apply"); !human) return human.failure();
  auto a = read_application(
      ctx.body, [&](const std::string& ident) { return umbra::store::airport(ctx.db, ident).has_value(); },
      clock::now_ms());
  if (!a) return a.failure();
  auto hash = crypto::hash_password(a->password);
  if (!hash) return Failure{Code::Unavailable, "We are busy right now. Try again in a moment."};
  ctx.write();
  if (store::email_taken(ctx.db, a->email))
    return invalid(json{{"email", kEmailTaken}}, "Please fix the highlighted fields.");
  auto id = add_account(ctx, Role::Mechanic, a->name, a->email, *hash, a->phone);
  // Turns blank optional fields into NULL, so the store does not hold empty texts for them.
  auto opt = [](const std::string& s) { return s.empty() ? std::optional<std::string>() : s; };
  store::add_mechanic(ctx.db, id,
                      {a->certificate, a->is_ia, opt(a->ia_expires), opt(a->radius), opt(a->carrier), opt(a->policy),
                       opt(a->insurance_expires), opt(a->insurance_notes), a->ratings, a->home_base, a->years});
  send_confirmation(ctx.db, ctx.app.site_origin, id, a->email);
  return created(json{{"token", start_session(ctx.db, id, device_label(ctx.body), builds::of(ctx.req))}});
}

Reply password_reset(Ctx& ctx) {
  Form form(ctx.body);
  auto email = form.text("email", 254, "Enter a valid email.");
  // Empty text already has its error from the line above; only text that is there is tested for
  // its form.
  if (!email.empty() && !looks_like_email(email)) form.error("email", "Enter a valid email.");
  if (!form.ok()) return form.refusal("Enter a valid email.");
  // Starts before the lookup, so the one-minute test and the new link belong to one transaction.
  ctx.write();
  auto target = store::reset_target(ctx.db, email);
  // One link a minute at most; the answer is the same whether or not the account exists.
  if (target && (!target->last_reset_at || *target->last_reset_at < clock::iso(clock::now_ms() - clock::kMinute))) {
    send_reset_link(ctx.db, ctx.app.site_origin, target->user_id, email);
    log_event(ctx, target->user_id, security_log::Type::ResetLinkSent, "asked for on the sign-in screen");
  }
  return ok_message("If an account uses " + email +
                    ", we have emailed it a link to set a new password. The link works for one hour.");
}

// Ends only the session that made the request; other devices stay signed in.
Reply sign_out(Ctx& ctx) {
  ctx.write();
  store::revoke_session(ctx.db, ctx.me().session_id, clock::now_iso());
  return no_content();
}

}  // namespace

Failure too_many_tries() { return {Code::RateLimited, "Too many tries. Wait 15 minutes, or reset your password."}; }

// Both callers use it before ctx.write(): it takes the lock itself, and its entries stand outside
// the request's transaction, so the refusal that follows does not undo them.
void record_wrong_password(Ctx& ctx, std::int64_t user_id, const std::string& detail, const SignInTry& attempt) {
  std::lock_guard writer(ctx.app.write_lock);
  log_event(ctx, user_id, security_log::Type::SignInFailed, detail);
  // Tries 1 to 9 leave one entry; the tenth leaves a second one for the lock it set.
  if (attempt.count >= kMaxSignInTries)
    log_event(ctx, user_id, security_log::Type::LockedOut, "15 minutes, after too many wrong tries");
}

// The routes whose answers carry a session or challenge token are marked Replay::NotKept; sign-out
// and password reset answer with neither.
void session_routes(Router& r) {
  r.api("POST", "/api/v1/auth/session", Access::Public, sign_in, Replay::NotKept);
  r.api("POST", "/api/v1/auth/session/mfa", Access::Public, complete_mfa, Replay::NotKept);
  r.api("DELETE", "/api/v1/auth/session", Access::SignedIn, sign_out);
  r.api("POST", "/api/v1/auth/signup", Access::Public, sign_up, Replay::NotKept);
  r.api("POST", "/api/v1/auth/signup/mechanic", Access::Public, apply_as_mechanic, Replay::NotKept);
  r.api("POST", "/api/v1/auth/password-reset", Access::Public, password_reset);
}

}  // namespace umbra::accounts
