// Two-step sign-in: off → set-up under way → on, with recovery codes.
#include <set>

#include "accounts/routes.hpp"
#include "accounts/steps.hpp"
#include "accounts/store.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/url.hpp"
#include "security_log/security_log.hpp"

namespace umbra::accounts {

namespace {

// The set-up key is shown only while a secret is pending and two-step sign-in is off, so a
// reloaded page can go on with the set-up. Once it is on, the key is no longer given out.
json state(Ctx& ctx) {
  auto s = store::two_step(ctx.db, ctx.me().id);
  json setup = nullptr;
  if (!s.enabled && s.pending_secret) {
    const auto& key = *s.pending_secret;
    // The uri repeats the same key for authenticator apps. Its six digits must agree with
    // second_factor_ok, which takes only six-character input as an authenticator code.
    setup = {{"key", key},
             {"uri", "otpauth://totp/" + url::encode("Umbra Vazovodo:" + ctx.me().email) + "?secret=" + key +
                         "&issuer=Umbra%20Vazovodo&algorithm=SHA1&digits=6&period=30"}};
  }
  return json{{"enabled", s.enabled},
              {"required", ctx.me().is_staff()},
              {"setup", setup},
              {"backupCodesRemaining", s.enabled ? s.codes_left : 0}};
}

// Replaces the recovery codes; answers the new ones (only their hashes are kept).
json new_codes(Ctx& ctx) {
  json codes = json::array();
  std::vector<std::string> hashes;
  for (const auto& code : crypto::recovery_codes()) {
    // second_factor_ok drops spaces and lowers the letters before hashing, so a generated code
    // must already have that form for the hashes to match.
    hashes.push_back(crypto::sha256_hex(code));
    codes.push_back(code);
  }
  store::replace_recovery_codes(ctx.db, ctx.me().id, hashes);
  return codes;
}

void log_event(Ctx& ctx, security_log::Type type) {
  security_log::record(ctx.db, {ctx.me().id, type, "", security_log::ip_of(ctx), std::nullopt});
}

Failure wrong_code() { return {Code::InvalidCode, "That code did not match. Try the newest code from your app."}; }

// Turns two-step sign-in on only after a code made from the pending secret has matched, which
// shows that the app holds the key. Runs inside the transaction post_two_step began.
Reply confirm(Ctx& ctx, const std::string& code) {
  auto s = store::two_step(ctx.db, ctx.me().id);
  if (!s.pending_secret) return conflict("Start the set-up first.");
  auto key = crypto::base32_decode(*s.pending_secret);
  // No earlier step is passed, as no code of this secret has been accepted yet. A secret that does
  // not decode ends as a wrong code.
  auto step = key ? crypto::totp_match(*key, code, clock::now_ms() / 1000, std::nullopt) : std::nullopt;
  if (!step) return wrong_code();
  // The matched step is saved with the secret, so the next check hands it to totp_match as the
  // last one used.
  store::enable_two_step(ctx.db, ctx.me().id, *s.pending_secret, *step, clock::now_iso());
  log_event(ctx, security_log::Type::TwoStepOn);
  auto codes = new_codes(ctx);
  // Read after the codes are replaced, so the remaining count covers the new set.
  auto answer = state(ctx);
  answer["backupCodes"] = codes;
  return ok(answer);
}

// The order of the branches is the rule: start and cancel need no code, confirm works on the
// pending secret, and the rest need two-step sign-in on and a right code.
Reply act(Ctx& ctx, const std::string& action, const std::string& code, const std::optional<SignInTry>& attempt) {
  bool on = store::two_step(ctx.db, ctx.me().id).enabled;
  if (action == "start") {
    if (on) return conflict("Two-step sign-in is already on.");
    // Starting again replaces the pending secret, so codes from a key shown earlier no longer
    // confirm.
    store::set_pending_secret(ctx.db, ctx.me().id, crypto::new_totp_secret());
    return ok(state(ctx));
  }
  if (action == "cancel") {
    // Touches only the pending secret; an active one stays in force.
    store::set_pending_secret(ctx.db, ctx.me().id, std::nullopt);
    return ok(state(ctx));
  }
  if (code.empty())
    return invalid(json{{"code", "Enter the code from your authenticator app."}},
                   "Enter the code from your authenticator app.");
  if (action == "confirm") return on ? Reply(conflict("Two-step sign-in is already on.")) : confirm(ctx, code);
  if (!on) return conflict("Two-step sign-in is off.");
  // Refused before the code is checked, so no recovery code is spent. The caller takes no try in
  // this case either.
  if (action == "disable" && ctx.me().is_staff()) return forbidden("Dispatch accounts must keep two-step sign-in on.");
  if (!second_factor_ok(ctx.db, ctx.me().id, code)) return wrong_code();
  // A right code does not count against the account; the try taken for it goes back.
  if (attempt) give_back_sign_in_try(ctx.db, ctx.me().id, *attempt);
  if (action == "regenerate") {
    log_event(ctx, security_log::Type::RecoveryCodesReplaced);
    auto codes = new_codes(ctx);
    auto answer = state(ctx);
    answer["backupCodes"] = codes;
    return ok(answer);
  }
  // Only disable is left: post_two_step refuses unknown actions, and the others have returned
  // above.
  store::disable_two_step(ctx.db, ctx.me().id);
  log_event(ctx, security_log::Type::TwoStepOff);
  return ok(state(ctx));
}

Reply post_two_step(Ctx& ctx) {
  Form form(ctx.body);
  auto action = form.text("action", 20, "Say what to do.");
  auto code = form.text("code", 40);
  static const std::set<std::string> known{"start", "confirm", "cancel", "regenerate", "disable"};
  if (!action.empty() && !known.contains(action))
    form.error("action", "That is not something two-step sign-in can do.");
  if (!form.ok()) return form.refusal();
  // A code checked here is a second-step code like a sign-in's: it counts on the account's tries
  // (taken before the check, kept when it is wrong), so a session cannot guess its way to turning
  // two-step sign-in off or to new recovery codes.
  std::optional<SignInTry> attempt;
  // Mirrors the cases in which act() reaches second_factor_ok; keep the two in step, or codes
  // would be checked without being counted. Confirm takes no try: its key is one that state()
  // already shows this session.
  bool checks_code = (action == "regenerate" || (action == "disable" && !ctx.me().is_staff())) && !code.empty() &&
                     store::two_step(ctx.db, ctx.me().id).enabled;
  if (checks_code) {
    attempt = take_sign_in_try(ctx.db, ctx.app.write_lock, ctx.me().id);
    if (!attempt) return too_many_tries();
  }
  ctx.write();
  return act(ctx, action, code, attempt);
}

}  // namespace

// The POST answers can carry the set-up key or fresh recovery codes, hence Replay::NotKept.
void two_step_routes(Router& r) {
  r.api("GET", "/api/v1/me/two-step", Access::SignedIn, [](Ctx& ctx) { return ok(state(ctx)); });
  r.api("POST", "/api/v1/me/two-step", Access::SignedIn, post_two_step, Replay::NotKept);
}

}  // namespace umbra::accounts
