// Web pages on the service's origin: the human check, e-mail links, privacy, terms, contact.
#include "accounts/accounts.hpp"
#include "accounts/store.hpp"
#include "alerts/mail.hpp"
#include "jobs/store.hpp"
#include "core/clock.hpp"
#include "core/contract_store.hpp"
#include "core/crypto.hpp"
#include "core/page.hpp"
#include "pages/routes.hpp"
#include "security_log/security_log.hpp"

namespace umbra::pages {

namespace {

using Params = std::vector<std::string>;

void human_check(App& app, const http::Request& req, http::Response& res) {
  auto origin = req.get_param_value("origin");
  // Cut to the same 40 that issue_proof sets as the limit for an action, so a longer value from
  // the address is shortened here rather than refused there.
  auto action = req.get_param_value("action").substr(0, 40);
  // The proof goes only to an origin this service serves; anyone else gets a page without a script.
  if (!app.origin_allowed(origin)) {
    page::render(res, "human-check-elsewhere.html", "Check");
    return;
  }
  // The origin goes into the framing rule, so only the site that asked may embed the page. That is
  // why origin_allowed has to run first.
  page::render(res, "human-check.html", "Checking you're a person", {{"origin", origin}, {"action", action}},
               {.script = true, .connect = true, .form = false, .frame_ancestors = origin});
}

// Stores the token's hash with its action and an expiry two minutes ahead, and hands the raw token
// to the caller. The form is checked before ctx.write(), so a refused request never gets as far as
// writing.
Reply issue_proof(Ctx& ctx) {
  Form form(ctx.body);
  auto action = form.text("action", 40, "Say which action the proof is for.");
  if (!form.ok()) return form.refusal();
  auto token = crypto::random_token(32);
  ctx.write();
  contract_store::add_human_proof(ctx.db, crypto::sha256_hex(token), action,
                                  clock::iso(clock::now_ms() + 2 * clock::kMinute), clock::now_iso());
  return ok(json{{"token", token}});
}

// Gives the account the link belongs to, or nothing. Empty and oversized tokens are turned away
// before any hashing or query. Callers run it inside their own transaction, so the link is spent
// only if the rest of their work commits.
std::optional<std::int64_t> spend_link(db::Conn& db, const std::string& token, const std::string& purpose) {
  if (token.empty() || token.size() > 100) return std::nullopt;
  return accounts::store::spend_link(db, crypto::sha256_hex(token), purpose, clock::now_iso());
}

void confirm_email(App& app, const http::Request& req, http::Response& res) {
  auto lease = app.pool.acquire();
  std::lock_guard writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto user = spend_link(*lease, req.get_param_value("token"), "confirm");
  if (!user) {
    page::render(res, "confirm-email-expired.html", "Confirm your email");
    return;
  }
  auto now = clock::now_ms();
  // Confirming the address returns the ids of jobs it released. Their mail is queued in this same
  // transaction, so neither the confirmation nor the queued mail is committed without the other.
  auto released = accounts::store::confirm_email(*lease, *user, clock::iso(now));
  for (const auto& job : jobs::store::jobs_by_id(*lease, released)) alerts::queue_job_mail(*lease, job, now);
  tx.commit();
  page::render(res, "confirm-email-done.html", "Email confirmed");
}

const page::Policy kFormPage{.script = false, .connect = false, .form = true, .frame_ancestors = "'none'"};

// Used for the first showing, with an empty problem, and again after a refused password. The token
// travels in the form, so the person can retry without opening the email again.
void reset_form(http::Response& res, const std::string& token, const std::string& problem) {
  page::render(res, "reset-password.html", "Set a new password", {{"token", token}, {"problem", problem}}, kFormPage);
}

void reset_password(App& app, const http::Request& req, http::Response& res) {
  auto token = req.get_param_value("token");
  auto password = req.get_param_value("password");
  // Checked before the link is spent, so a password that breaks the rules does not use up the
  // link.
  if (auto problem = accounts::password_problem(password); !problem.empty()) {
    reset_form(res, token, problem);
    return;
  }
  // Password hashing is slow by design, so it is done before the write lock is taken; under the
  // lock it would hold up every other writer.
  auto hash = crypto::hash_password(password);
  auto lease = app.pool.acquire();
  std::lock_guard writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto user = spend_link(*lease, token, "reset");
  // A failed hash ends here too, before the commit, so the link's spent mark is not committed
  // without a new password.
  if (!user || !hash) {
    page::render(res, "reset-password-expired.html", "Set a new password");
    return;
  }
  accounts::store::set_password(*lease, *user, *hash);
  // A new password signs the account out everywhere.
  accounts::store::revoke_all_sessions(*lease, *user, clock::now_iso());
  // Recorded before the commit, so the log entry, the new password and the ended sessions are
  // committed together.
  security_log::record(*lease, {*user, security_log::Type::PasswordReset,
                                "with an emailed link; every device signed out", req.remote_addr, std::nullopt});
  tx.commit();
  page::render(res, "reset-password-done.html", "Password set");
}

// A fixed page without a script or a form.
Router::PageHandler plain(const char* file, const char* title) {
  // The handler keeps the bare pointers after this call returns, so pass string literals or other
  // text that lasts as long as the routes.
  return [file, title](const http::Request&, http::Response& res, const Params&) { page::render(res, file, title); };
}

}  // namespace

void routes(Router& r) {
  // The routes below hold `app` for the life of the server, which outlives every request.
  App& app = r.app();
  r.page("GET", "/human-check", [&app](const auto& q, auto& s, const Params&) { human_check(app, q, s); });
  r.api("POST", "/human-check/proof", Access::Public, issue_proof, Replay::NotKept);
  r.page("GET", "/confirm-email", [&app](const auto& q, auto& s, const Params&) { confirm_email(app, q, s); });
  // Showing the form does not look the token up; an expired or used link is noticed only when the
  // new password is posted.
  r.page("GET", "/reset-password", [](const http::Request& q, http::Response& s, const Params&) {
    reset_form(s, q.get_param_value("token"), "");
  });
  r.page("POST", "/reset-password", [&app](const auto& q, auto& s, const Params&) { reset_password(app, q, s); });
  r.page("GET", "/privacy", plain("privacy.html", "Privacy"));
  r.page("GET", "/terms", plain("terms.html", "Terms"));
  r.page("GET", "/contact", plain("contact.html", "Contact"));
  r.page("GET", "/", plain("index.html", "Dispatch"));
  // The captured name comes without its ending, which is added back: /web/site.css captures "site"
  // and asks for "site.css". Only these two endings have a route.
  r.page("GET", "/web/:name.css", [](const auto&, auto& s, const Params& p) { page::asset(s, p.at(0) + ".css"); });
  r.page("GET", "/web/:name.js", [](const auto&, auto& s, const Params& p) { page::asset(s, p.at(0) + ".js"); });
  // Health is answered without touching the store, on the network thread, so a waiting script
  // gets a cheap yes even while every worker is busy.
  r.page(
      "GET", "/api/v1/health",
      [](const auto&, http::Response& s, const Params&) {
        // Keeps a cache from answering with an old yes after the service has stopped.
        s.set_header("Cache-Control", "no-store");
        s.set_content(R"({"data":{"ok":true}})", "application/json");
      },
      http::Run::Inline);
}

}  // namespace umbra::pages
