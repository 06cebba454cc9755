// Payout set-up and the identity check: the mechanic asks for a page, the service answers a
// single-use address on this origin, and the page (standing in for the hosted payout and identity
// pages) records the outcome on the mechanic. The client learns it from the account record.
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/page.hpp"
#include "mechanics/routes.hpp"
#include "mechanics/store.hpp"
#include "payments/store.hpp"

namespace umbra::mechanics {

namespace {

using Params = std::vector<std::string>;

// A link is good for half an hour, once.
constexpr std::int64_t kLinkLifeMs = 30 * clock::kMinute;

// Answers two cases alike: an account that is not a mechanic, and one for which the store finds no
// standing.
Failure mechanics_only() { return forbidden("Only mechanics have this setting."); }

// Serves both start routes. The purpose is stored with the link and is also the first path segment
// of the address, so it has to match a page route and a log prefix in hosted_routes: "payouts"
// gives site_origin + "/payouts/" + token.
Reply start_page(Ctx& ctx, const std::string& purpose) {
  if (!ctx.me().is_mechanic()) return mechanics_only();
  ctx.write();
  auto standing = store::standing(ctx.db, ctx.me().id);
  if (!standing) return mechanics_only();
  // Only the finished state is refused. A mechanic whose payouts are "incomplete", or whose check
  // is PENDING or FAILED, gets a new link, and open_link in the store closes the earlier one.
  if (purpose == "payouts" && standing->payouts == "ready") return conflict("Payouts are already set up.");
  if (purpose == "identity" && standing->id_verification == "VERIFIED")
    return conflict("Your ID has already been checked.");
  // The table keeps only the token's hash, so the address returned here cannot be rebuilt later; a
  // mechanic who loses it has to ask for a new link.
  auto token = crypto::random_token(32);
  auto now = clock::now_ms();
  store::open_link(ctx.db, ctx.me().id, purpose, crypto::sha256_hex(token), clock::iso(now),
                   clock::iso(now + kLinkLifeMs));
  return ok(json{{"url", ctx.app.site_origin + "/" + purpose + "/" + token}});
}

Reply start_payouts(Ctx& ctx) { return start_page(ctx, "payouts"); }
Reply start_identity(Ctx& ctx) { return start_page(ctx, "identity"); }

// The pages forbid framing, run no script and post only to themselves.
const page::Policy kHostedPolicy{.script = false, .connect = false, .form = true, .frame_ancestors = "'none'"};

// The kind of refusal is dropped here: a not_found and a conflict from open_link both become a 410
// page, and only their sentence is shown.
void gone(http::Response& res, const std::string& title, const std::string& reason) {
  page::render(res, "hosted-gone.html", title, {{"reason", reason}}, kHostedPolicy, 410);
}

// The open link behind a token, or why it cannot be used.
Result<store::Link> open_link(db::Conn& db, const std::string& token, const std::string& purpose) {
  // The length is capped before hashing, so an oversized path segment costs neither a hash nor a
  // query.
  if (token.empty() || token.size() > 100) return not_found("This link is not one of ours.");
  auto link = store::link(db, crypto::sha256_hex(token));
  // A token opened for the other purpose gets the same answer as an unknown one, so a payouts link
  // cannot drive the identity page.
  if (!link || link->purpose != purpose) return not_found("This link is not one of ours.");
  if (link->used_at) return conflict("This link was already used, or a newer one replaced it.");
  // The times are compared as text, which relies on clock::iso and clock::now_iso giving strings
  // that sort in time order. The end is exclusive: a link opened at 10:00:00 is refused from
  // 10:30:00 on.
  if (link->expires_at <= clock::now_iso()) return conflict("This link has expired. Links work for 30 minutes.");
  return *link;
}

const char* const kPayoutsTitle = "Payout setup";
const char* const kIdentityTitle = "Identity check";

// Reads only, so it takes no write lock and the link survives reloads. Nothing found here is
// relied on later: decide_payouts checks the link again.
void show_payouts(App& app, const http::Request&, http::Response& res, const Params& p) {
  auto lease = app.pool.acquire();
  auto link = open_link(*lease, p.at(0), "payouts");
  if (!link) return gone(res, kPayoutsTitle, link.error());
  auto standing = store::standing(*lease, link->user_id);
  if (!standing) return gone(res, kPayoutsTitle, "This account no longer exists.");
  page::render(res, "payouts.html", kPayoutsTitle, {{"name", standing->full_name}, {"token", p.at(0)}}, kHostedPolicy);
}

// Either answer spends the link. After "later" the mechanic needs a new one from start_payouts,
// while an unknown decision is turned away before the link is touched.
void decide_payouts(App& app, const http::Request& req, http::Response& res, const Params& p) {
  auto decision = req.get_param_value("decision");
  if (decision != "complete" && decision != "later")
    return page::render(res, "hosted-gone.html", kPayoutsTitle, {{"reason", "Choose Complete or Finish later."}},
                        kHostedPolicy, 400);
  auto lease = app.pool.acquire();
  // The lock and the immediate transaction come before the link is read, so no other writer that
  // takes this lock can spend it between the check and the update.
  std::unique_lock writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto link = open_link(*lease, p.at(0), "payouts");
  if (!link) return gone(res, kPayoutsTitle, link.error());
  if (!store::spend_link(*lease, link->id, clock::now_iso()))
    return gone(res, kPayoutsTitle, "This link was already used.");
  bool complete = decision == "complete";
  // This also writes the state for "later", so a mechanic who puts it off is recorded as
  // "incomplete".
  store::set_payouts(*lease, link->user_id, complete ? "ready" : "incomplete");
  // Card money held while payouts were not set up goes to the mechanic in the same step.
  if (complete) payments::store::release_held(*lease, link->user_id, clock::now_iso());
  // The spent link, the payout state and the released money are committed together. The early
  // returns above leave without committing.
  tx.commit();
  page::render(res, complete ? "payouts-done.html" : "payouts-later.html", kPayoutsTitle, {}, kHostedPolicy);
}

// The problem text is empty on this first showing; decide_identity renders the same page with a
// sentence in it when the name is refused.
void show_identity(App& app, const http::Request&, http::Response& res, const Params& p) {
  auto lease = app.pool.acquire();
  auto link = open_link(*lease, p.at(0), "identity");
  if (!link) return gone(res, kIdentityTitle, link.error());
  auto standing = store::standing(*lease, link->user_id);
  if (!standing) return gone(res, kIdentityTitle, "This account no longer exists.");
  page::render(res, "identity.html", kIdentityTitle,
               {{"name", standing->full_name}, {"token", p.at(0)}, {"problem", ""}}, kHostedPolicy);
}

// "start" records the name on the ID and puts the check in progress; "pass" or "fail" ends it and
// spends the link.
void decide_identity(App& app, const http::Request& req, http::Response& res, const Params& p) {
  auto decision = req.get_param_value("decision");
  auto lease = app.pool.acquire();
  std::unique_lock writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto link = open_link(*lease, p.at(0), "identity");
  if (!link) return gone(res, kIdentityTitle, link.error());
  if (decision == "start") {
    auto name = trim(req.get_param_value("idName"));
    // The limit counts characters, not bytes: 120 accented letters pass although they take more
    // than 120 bytes in UTF-8.
    if (name.empty() || utf8_length(name) > 120) {
      auto standing = store::standing(*lease, link->user_id);
      // An empty entry is filled again from the account's full name, while one that is too long is
      // shown back for shortening. The link is not spent, so the form can be sent again with the
      // same token.
      return page::render(res, "identity.html", kIdentityTitle,
                          {{"name", name.empty() && standing ? standing->full_name : name},
                           {"token", p.at(0)},
                           {"problem", "Enter the name as it stands on your ID, at most 120 characters."}},
                          kHostedPolicy, 422);
    }
    // The link stays unspent, because the pending page needs the same token to send "pass" or
    // "fail". Sending "start" again overwrites the recorded name.
    store::set_id_check(*lease, link->user_id, "PENDING", name);
    tx.commit();
    return page::render(res, "identity-pending.html", kIdentityTitle, {{"name", name}, {"token", p.at(0)}},
                        kHostedPolicy);
  }
  if (decision != "pass" && decision != "fail")
    return page::render(res, "hosted-gone.html", kIdentityTitle, {{"reason", "Choose Pass or Fail."}}, kHostedPolicy,
                        400);
  auto standing = store::standing(*lease, link->user_id);
  // The outcome counts only for a check in progress. After a FAILED check, a new link has to go
  // through "start" again before "pass" is accepted.
  if (!standing || standing->id_verification != "PENDING")
    return gone(res, kIdentityTitle, "Start the check first: enter the name on your ID.");
  if (!store::spend_link(*lease, link->id, clock::now_iso()))
    return gone(res, kIdentityTitle, "This link was already used.");
  bool passed = decision == "pass";
  // Passing no name keeps the one recorded at "start", so the outcome stays beside the name it was
  // given for.
  store::set_id_check(*lease, link->user_id, passed ? "VERIFIED" : "FAILED", std::nullopt);
  tx.commit();
  page::render(res, passed ? "identity-passed.html" : "identity-failed.html", kIdentityTitle, {}, kHostedPolicy);
}

}  // namespace

void hosted_routes(Router& r) {
  App& app = r.app();
  // The token is the path's last segment; the request log leaves it out.
  app.secret_path_prefixes.emplace_back("/payouts/");
  // Each prefix must match the page routes below; if a path changes without its prefix, its tokens
  // are no longer covered.
  app.secret_path_prefixes.emplace_back("/identity/");
  r.api("POST", "/api/v1/me/payouts", Access::SignedIn, start_payouts, Replay::NotKept);
  r.api("POST", "/api/v1/me/identity", Access::SignedIn, start_identity, Replay::NotKept);
  // The page handlers keep a reference to app, so it must outlive the router's use of them.
  r.page("GET", "/payouts/:token", [&app](const auto& q, auto& s, const Params& p) { show_payouts(app, q, s, p); });
  r.page("POST", "/payouts/:token", [&app](const auto& q, auto& s, const Params& p) { decide_payouts(app, q, s, p); });
  r.page("GET", "/identity/:token", [&app](const auto& q, auto& s, const Params& p) { show_identity(app, q, s, p); });
  r.page("POST", "/identity/:token",
         [&app](const auto& q, auto& s, const Params& p) { decide_identity(app, q, s, p); });
}

}  // namespace umbra::mechanics
