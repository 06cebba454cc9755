// Web pages on the service's origin: the human check, e-mail links, privacy, terms, contact.
#include "accounts.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "routes.hpp"

namespace umbra {

namespace {

// Covers the characters that matter in element text and in quoted attributes. Apply it once per
// value: a second pass would turn "&lt;" into "&amp;lt;".
std::string escape_html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// A plain page. Scripts run only with the page's nonce; `frame_ancestors` says who may frame it.
void page(httplib::Response& res, const std::string& title, const std::string& body, const std::string& nonce = "",
          const std::string& frame_ancestors = "'none'") {
  // A page that passes no nonce runs no script at all.
  std::string script_src = nonce.empty() ? "'none'" : "'nonce-" + nonce + "'";
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; connect-src 'self'; "
                                            "form-action 'self'; script-src " + script_src +
                                                "; frame-ancestors " + frame_ancestors);
  res.set_header("X-Content-Type-Options", "nosniff");
  // Pages can carry a reset token or a nonce meant for one response, so no cache may keep them.
  res.set_header("Cache-Control", "no-store");
  res.set_content("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                  "content=\"width=device-width, initial-scale=1\"><title>" + escape_html(title) +
                      " · Umbra Vazovodo</title><style>body{font:16px/1.5 system-ui,sans-serif;max-width:40rem;"
                      "margin:2rem auto;padding:0 1rem;color:#111}button{font:inherit;padding:.5rem 1rem}"
                      "label,input{display:block;margin:.5rem 0}</style></head><body>" + body + "</body></html>",
                  "text/html; charset=utf-8");
}

void human_check(App& app, const httplib::Request& req, httplib::Response& res) {
  auto origin = req.get_param_value("origin");
  // Cut to 40 characters, the same limit issue_proof sets for the action it receives back from
  // this page.
  auto action = req.get_param_value("action").substr(0, 40);
  // The proof goes only to an origin this service serves; anyone else gets a page that posts nothing.
  if (!app.origin_allowed(origin)) {
    page(res, "Check", "<p>This check only works inside Umbra Vazovodo.</p>");
    return;
  }
  // New for each response. The same value has to reach both the script tag and the header that
  // page() builds, or the browser will not run the script.
  auto nonce = crypto::random_token(16);
  json config{{"origin", origin}, {"action", action}};
  auto config_text = config.dump(-1, ' ', true);  // ASCII only; "<" cannot appear in it unescaped
  std::string safe;
  for (char c : config_text) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  std::string frame_ancestors = origin;
  // The button fetches a token from /human-check/proof and hands it to the embedding window.
  // postMessage names c.origin as its target, so the browser delivers the token only if the parent
  // really has that origin. A failure is reported to the parent the same way, so it need not wait
  // for an answer.
  page(res, "Checking you're a person",
       "<p><button id=\"go\" type=\"button\">I'm a person</button></p><p id=\"msg\" role=\"status\"></p>"
       "<script nonce=\"" + nonce + "\">const c=" + safe +
           ";const b=document.getElementById('go');b.addEventListener('click',async()=>{b.disabled=true;"
           "try{const r=await fetch('/human-check/proof',{method:'POST',headers:{'Content-Type':'application/json'},"
           "body:JSON.stringify({action:c.action})});const j=await r.json();if(!r.ok||!j.data||!j.data.token)"
           "throw new Error('refused');parent.postMessage({type:'umbra-human-proof',token:j.data.token},c.origin);"
           "document.getElementById('msg').textContent='Thanks.';}catch(e){parent.postMessage({type:"
           "'umbra-human-proof',error:true},c.origin);document.getElementById('msg').textContent='That did not work.';}"
           "});</script>",
       nonce, frame_ancestors);
}

// Stores only the hash of the token; the token itself leaves once, in this reply. A proof lasts
// two minutes, and each new one first clears out those that have expired, so the table needs no
// separate clean-up here.
Reply issue_proof(Ctx& ctx) {
  Form form(ctx.body);
  auto action = form.text("action", 40, "Say which action the proof is for.");
  if (!form.ok()) return invalid(form.details());
  auto token = crypto::random_token(32);
  ctx.write();
  ctx.db.prepare("DELETE FROM human_proofs WHERE expires_at < ?").args(clock::now_iso()).run();
  ctx.db.prepare("INSERT INTO human_proofs (token_hash, action, expires_at) VALUES (?, ?, ?)")
      .args(crypto::sha256_hex(token), action, clock::iso(clock::now_ms() + 2 * clock::kMinute))
      .run();
  return ok(json{{"token", token}});
}

// Spends a single-use e-mail link; gives its account or nothing.
std::optional<std::int64_t> spend_link(db::Conn& db, const std::string& token, const std::string& purpose) {
  // Turns away absurd lengths before any hashing or database work.
  if (token.empty() || token.size() > 100) return std::nullopt;
  auto st = db.prepare("SELECT id, user_id FROM email_links WHERE token_hash = ? AND purpose = ? AND used_at IS NULL "
                       "AND expires_at > ?");
  st.args(crypto::sha256_hex(token), purpose, clock::now_iso());
  if (!st.step()) return std::nullopt;
  auto id = st.i64(0), user = st.i64(1);
  db.prepare("UPDATE email_links SET used_at = ? WHERE id = ?").args(clock::now_iso(), id).run();
  return user;
}

void confirm_email_page(App& app, const httplib::Request& req, httplib::Response& res) {
  // The order of these three declarations matters. Locals are destroyed in reverse, so the
  // transaction ends first, then the write lock is released, and the connection goes back to the
  // pool last.
  auto lease = app.pool.acquire();
  std::lock_guard writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto user = spend_link(*lease, req.get_param_value("token"), "confirm");
  if (!user) {
    page(res, "Confirm your email", "<h1>That link has expired</h1><p>Send a new one from Account in Umbra Vazovodo.</p>");
    return;
  }
  accounts::confirm_email(*lease, *user);
  // Marking the link as used and confirming the email are committed together, so a failure in
  // between does not cost the user the link.
  tx.commit();
  page(res, "Email confirmed", "<h1>Your email is confirmed</h1><p>Jobs you post now go to mechanics. You can close this page.</p>");
}

// Serves both the first visit and a retry after a rejected password. The token travels in a hidden
// field, so it survives the retry, and it is escaped because it comes straight from the request.
// The minlength attribute only helps in the browser; password_problem makes the decision on the
// server.
std::string reset_form(const std::string& token, const std::string& problem) {
  return "<h1>Set a new password</h1>" + (problem.empty() ? "" : "<p role=\"alert\">" + escape_html(problem) + "</p>") +
         "<form method=\"post\" action=\"/reset-password\"><input type=\"hidden\" name=\"token\" value=\"" +
         escape_html(token) + "\"><label>New password<input type=\"password\" name=\"password\" "
         "autocomplete=\"new-password\" minlength=\"12\" required></label><p>At least 12 characters, including a symbol "
         "such as ! ? # or -.</p><button type=\"submit\">Set password</button></form>";
}

void reset_password_post(App& app, const httplib::Request& req, httplib::Response& res) {
  auto token = req.get_param_value("token");
  auto password = req.get_param_value("password");
  // Checked before the link is touched, so a weak password brings the form back with a token that
  // still works.
  if (auto problem = accounts::password_problem(password); !problem.empty()) {
    page(res, "Set a new password", reset_form(token, problem));
    return;
  }
  // Password hashing is slow by design, so it is done before the write lock is taken and other
  // writers do not wait for it.
  auto hash = crypto::hash_password(password);
  auto lease = app.pool.acquire();
  std::lock_guard writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto user = spend_link(*lease, token, "reset");
  // A failed hash is answered like an expired link. Returning here skips tx.commit(), so the used
  // mark set by spend_link is not committed.
  if (!user || !hash) {
    page(res, "Set a new password", "<h1>That link has expired</h1><p>Ask for a new one from the sign-in screen.</p>");
    return;
  }
  auto now = clock::now_iso();
  // Also clears the failed-login count and any lock, so someone locked out by wrong guesses can
  // sign in right after the reset.
  lease->prepare("UPDATE users SET password_hash = ?, failed_logins = 0, locked_until = NULL WHERE id = ?")
      .args(*hash, *user)
      .run();
  // A new password signs the account out everywhere.
  lease->prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL").args(now, *user).run();
  tx.commit();
  page(res, "Password set", "<h1>Your password is set</h1><p>Sign in to Umbra Vazovodo with it.</p>");
}

// This text and the two below go to page() as a ready-made body and are not escaped, so special
// characters must be written as HTML entities.
const char* kPrivacy =
    "<h1>Privacy</h1><p>Umbra Vazovodo keeps what it needs to dispatch mechanics: your name, email, phone, the jobs you "
    "post or work, their messages and, while a mechanic drives to a job, their position. Positions are deleted when work "
    "starts. Operator contact details go only to the mechanic on the job.</p><p>When you close your account your sign-in, "
    "devices and alerts are removed. Records of jobs you took part in are kept for tax, accounting and dispute purposes.</p>";
const char* kTerms =
    "<h1>Terms</h1><p>Mechanics are independent and hold their own certificates; Vazovodo verifies them before they take "
    "work. Operators pay through the job. A cancellation after the mechanic has set off carries a call-out fee, shown "
    "before you confirm.</p>";
const char* kContact =
    "<h1>Contact dispatch</h1><p>Email <a href=\"mailto:dispatch@umbra.example\">dispatch@umbra.example</a>. For an "
    "aircraft on the ground now, message dispatch from the job in the app.</p>";

// Wraps the page handlers that are registered directly on the server and do database or token
// work. Anything derived from std::exception becomes a plain 500 page, and the detail goes to
// stderr only, not to the visitor.
template <typename F>
void safely(httplib::Response& res, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "page error: %s\n", e.what());
    res.status = 500;
    page(res, "Error", "<h1>Something went wrong</h1><p>Try again in a moment.</p>");
  }
}

}  // namespace

// The handlers capture app by reference, so it must outlive the server.
void register_pages(httplib::Server& server, App& app) {
  server.Get("/human-check", [&app](const httplib::Request& q, httplib::Response& r) { safely(r, [&] { human_check(app, q, r); }); });
  route(server, app, "POST", "/human-check/proof", Access::Public, issue_proof, Replay::NotKept);
  server.Get("/confirm-email", [&app](const httplib::Request& q, httplib::Response& r) { safely(r, [&] { confirm_email_page(app, q, r); }); });
  // Opening the reset link only shows the form; the token is spent by the POST. The confirmation
  // link differs: opening it already spends it.
  server.Get("/reset-password", [](const httplib::Request& q, httplib::Response& r) {
    page(r, "Set a new password", reset_form(q.get_param_value("token"), ""));
  });
  server.Post("/reset-password", [&app](const httplib::Request& q, httplib::Response& r) { safely(r, [&] { reset_password_post(app, q, r); }); });
  server.Get("/privacy", [](const httplib::Request&, httplib::Response& r) { page(r, "Privacy", kPrivacy); });
  server.Get("/terms", [](const httplib::Request&, httplib::Response& r) { page(r, "Terms", kTerms); });
  server.Get("/contact", [](const httplib::Request&, httplib::Response& r) { page(r, "Contact", kContact); });
  server.Get("/", [](const httplib::Request&, httplib::Response& r) {
    page(r, "Dispatch", "<h1>Umbra Vazovodo dispatch</h1><p>The local dispatch service is running. Its API is under "
                        "/api/v1.</p><p><a href=\"/privacy\">Privacy</a> · <a href=\"/terms\">Terms</a> · "
                        "<a href=\"/contact\">Contact</a></p>");
  });
  // Health is answered without touching the store, so a waiting script gets a cheap yes.
  server.Get("/api/v1/health", [](const httplib::Request&, httplib::Response& r) {
    r.set_header("Cache-Control", "no-store");
    r.set_content("{\"data\":{\"ok\":true}}", "application/json");
  });
}

}  // namespace umbra
