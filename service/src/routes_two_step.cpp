// Two-step sign-in: off → set-up under way → on, with recovery codes.
#include <set>

#include "accounts.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "routes.hpp"

namespace umbra {

namespace {

// Percent-encodes byte by byte, so a multi-byte character becomes several escapes; a space (0x20)
// gives high digit 2 and low digit 0, hence %20. The unsigned char matters: std::isalnum must not
// get a negative value, and neither must the index into the digits.
std::string uri_encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Reads the account afresh on each call, so callers run it after their writes to answer with the
// new state. The set-up key goes out only while two-step is off and a secret is pending.
json state(Ctx& ctx) {
  auto st = ctx.db.prepare(
      "SELECT mfa_enabled_at IS NOT NULL, totp_pending_secret, "
      "(SELECT COUNT(*) FROM recovery_codes WHERE user_id = users.id AND used_at IS NULL) FROM users WHERE id = ?");
  st.args(ctx.me().id);
  st.step();
  bool enabled = st.i32(0) != 0;
  json setup = nullptr;
  if (!enabled && !st.null(1)) {
    auto key = st.text(1);
    setup = {{"key", key},
             {"uri", "otpauth://totp/" + uri_encode("Umbra Vazovodo:" + ctx.me().email) + "?secret=" + key +
                         "&issuer=Umbra%20Vazovodo&algorithm=SHA1&digits=6&period=30"}};
  }
  // Unused codes are counted either way but reported as 0 while two-step is off.
  return json{{"enabled", enabled}, {"required", ctx.me().is_staff()}, {"setup", setup},
              {"backupCodesRemaining", enabled ? st.i64(2) : 0}};
}

// Replaces the recovery codes; answers the new ones (only their hashes are kept).
json new_codes(Ctx& ctx) {
  // Old codes go first, so none issued earlier works beside the new set.
  ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").args(ctx.me().id).run();
  json codes = json::array();
  for (const auto& code : crypto::recovery_codes()) {
    ctx.db.prepare("INSERT INTO recovery_codes (user_id, code_hash) VALUES (?, ?)")
        .args(ctx.me().id, crypto::sha256_hex(code))
        .run();
    codes.push_back(code);
  }
  return codes;
}

Reply wrong_code() { return fail(400, "invalid_code", "That code did not match. Try the newest code from your app."); }

// Checks the code against the pending secret and writes nothing until it matches, so after a wrong
// code the same set-up can be tried again.
Reply confirm(Ctx& ctx, const std::string& code) {
  auto st = ctx.db.prepare("SELECT totp_pending_secret FROM users WHERE id = ?");
  st.args(ctx.me().id);
  st.step();
  if (st.null(0)) return conflict("Start the set-up first.");
  auto secret = st.text(0);
  auto key = crypto::base32_decode(secret);
  // A new secret has no last used step to compare with, hence std::nullopt; the step matched here
  // is stored as the first one.
  auto step = key ? crypto::totp_match(*key, code, clock::now_ms() / 1000, std::nullopt) : std::nullopt;
  if (!step) return wrong_code();
  // One statement moves the secret from pending to active and turns two-step on, so the account
  // cannot end up between the two.
  ctx.db
      .prepare("UPDATE users SET totp_secret = ?, totp_pending_secret = NULL, totp_last_step = ?, "
               "mfa_enabled_at = ? WHERE id = ?")
      .args(secret, *step, clock::now_iso(), ctx.me().id)
      .run();
  auto codes = new_codes(ctx);
  auto answer = state(ctx);
  answer["backupCodes"] = codes;
  return ok(answer);
}

Reply act(Ctx& ctx, const std::string& action, const std::string& code) {
  bool on = state(ctx)["enabled"].get<bool>();
  // Starting again overwrites the pending secret, so a key from an earlier start no longer
  // confirms.
  if (action == "start") {
    if (on) return conflict("Two-step sign-in is already on.");
    ctx.db.prepare("UPDATE users SET totp_pending_secret = ? WHERE id = ?")
        .args(crypto::new_totp_secret(), ctx.me().id)
        .run();
    return ok(state(ctx));
  }
  if (action == "cancel") {
    ctx.db.prepare("UPDATE users SET totp_pending_secret = NULL WHERE id = ?").args(ctx.me().id).run();
    return ok(state(ctx));
  }
  if (code.empty()) return invalid(json{{"code", "Enter the code from your authenticator app."}},
                                   "Enter the code from your authenticator app.");
  // Confirm comes before the check for off because it is the one action with a code that runs
  // while two-step is off.
  if (action == "confirm") return on ? conflict("Two-step sign-in is already on.") : confirm(ctx, code);
  if (!on) return conflict("Two-step sign-in is off.");
  if (action == "disable" && ctx.me().is_staff())
    return forbidden("Dispatch accounts must keep two-step sign-in on.");
  if (!accounts::second_factor_ok(ctx, ctx.me().id, code)) return wrong_code();
  if (action == "regenerate") {
    auto codes = new_codes(ctx);
    auto answer = state(ctx);
    answer["backupCodes"] = codes;
    return ok(answer);
  }
  // Only disable gets this far, because post_two_step admits a fixed set of names. A name added
  // there needs its own branch above, or it would turn two-step off.
  ctx.db
      .prepare("UPDATE users SET totp_secret = NULL, totp_last_step = NULL, mfa_enabled_at = NULL WHERE id = ?")
      .args(ctx.me().id)
      .run();
  ctx.db.prepare("DELETE FROM recovery_codes WHERE user_id = ?").args(ctx.me().id).run();
  return ok(state(ctx));
}

Reply post_two_step(Ctx& ctx) {
  Form form(ctx.body);
  auto action = form.text("action", 20, "Say what to do.");
  auto code = form.text("code", 40);
  static const std::set<std::string> known{"start", "confirm", "cancel", "regenerate", "disable"};
  if (!action.empty() && !known.count(action)) form.error("action", "That is not something two-step sign-in can do.");
  if (!form.ok()) return invalid(form.details());
  ctx.write();
  return act(ctx, action, code);
}

}  // namespace

void register_two_step(httplib::Server& server, App& app) {
  route(server, app, "GET", "/api/v1/me/two-step", Access::SignedIn, [](Ctx& ctx) { return ok(state(ctx)); });
  route(server, app, "POST", "/api/v1/me/two-step", Access::SignedIn, post_two_step, Replay::NotKept);
}

}  // namespace umbra
