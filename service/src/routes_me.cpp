// The signed-in account: record, profile, devices, two-step sign-in, deletion, duty, alerts, activity.
#include <regex>

#include "accounts.hpp"
#include "alerts.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "geo.hpp"
#include "routes.hpp"
#include "store.hpp"

namespace umbra {

namespace alerts {
// Reads a travel radius from free text and gives miles. The first number found counts: "about 50
// km" gives 50 * 0.621371, roughly 31.1, and "120 miles" gives 120. A unit other than kilometres
// is ignored and the number is taken as miles. Missing text or text without a number gives 100,
// and the result is held between 1 and 1000, so "0" becomes 1.
double radius_miles(const std::optional<std::string>& text) {
  if (!text) return 100;
  // "kilomet" is enough to catch both spellings, kilometers and kilometres. The digit limit keeps
  // the number well within what stod can read.
  static const std::regex number(R"(([0-9]{1,5}(\.[0-9]+)?)\s*(km|kilomet)?)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(*text, m, number)) return 100;
  double v = std::stod(m[1].str());
  if (m[3].matched) v *= 0.621371;
  return std::clamp(v, 1.0, 1000.0);
}
}  // namespace alerts

namespace {

Reply get_me(Ctx& ctx) { return ok(accounts::account_record(ctx)); }

// Updates the name for everyone, and the home base and radius for mechanics only; for other roles
// those two fields are not even looked at. All checks finish before ctx.write(), so a rejected
// form changes neither table.
Reply patch_me(Ctx& ctx) {
  Form form(ctx.body);
  auto name = form.text("fullName", 120, "Enter your name.");
  std::string home, radius;
  bool mech = ctx.me().is_mechanic();
  if (mech) {
    home = upper(form.text("homeBaseAirport", 8, "Enter your home base airport."));
    radius = form.text("serviceRadius", 120);
    if (!home.empty() && !store::airport(ctx.db, home))
      form.error("homeBaseAirport", "We do not know that airport. Pick one from the suggestions.");
  }
  if (!form.ok()) return invalid(form.details());
  ctx.write();
  ctx.db.prepare("UPDATE users SET full_name = ? WHERE id = ?").args(name, ctx.me().id).run();
  // An empty radius is stored as NULL, which radius_miles() later reads as the default of 100
  // miles. The text is kept as typed and is interpreted only when it is used.
  if (mech)
    ctx.db.prepare("UPDATE mechanics SET home_base = ?, service_radius = ? WHERE user_id = ?")
        .args(home, radius.empty() ? std::optional<std::string>() : radius, ctx.me().id)
        .run();
  return no_content();
}

Reply devices(Ctx& ctx) {
  auto st = ctx.db.prepare(
      "SELECT public_id, label, id = ?, last_seen_at, revoked_at FROM sessions WHERE user_id = ? "
      "AND (revoked_at IS NULL OR revoked_at > ?) ORDER BY last_seen_at DESC LIMIT 50");
  // The first value marks the session making this request, which becomes the "current" flag. The
  // last one keeps revoked sessions in the list for 30 days after they were revoked; sessions
  // still active are listed whatever their age, up to the limit of 50.
  st.args(ctx.me().session_id, ctx.me().id, clock::iso(clock::now_ms() - 30 * clock::kDay));
  json list = json::array();
  while (st.step())
    list.push_back({{"id", st.text(0)},
                    {"label", st.text(1)},
                    {"current", st.i32(2) != 0},
                    {"lastSeenAt", st.text(3)},
                    {"revokedAt", or_null(st.opt_text(4))}});
  return ok(json{{"devices", list}});
}

Reply revoke_device(Ctx& ctx) {
  ctx.write();
  // The user id in the condition stops one account from revoking another's session. COALESCE keeps
  // the first revocation time, so repeating the request still matches the row and succeeds without
  // moving the date.
  auto changed = ctx.db
                     .prepare("UPDATE sessions SET revoked_at = COALESCE(revoked_at, ?) WHERE public_id = ? AND user_id = ?")
                     .args(clock::now_iso(), ctx.param("id"), ctx.me().id)
                     .run();
  if (changed == 0) return not_found("That device is not signed in to this account.");
  return no_content();
}

// The session making the request is revoked too. Sessions already revoked are skipped and keep
// their earlier time.
Reply sign_out_everywhere(Ctx& ctx) {
  ctx.write();
  ctx.db.prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL")
      .args(clock::now_iso(), ctx.me().id)
      .run();
  return no_content();
}

// Why the account cannot be closed now, or empty when it can.
std::string deletion_blocker(Ctx& ctx) {
  const auto& u = ctx.me();
  if (u.role == "OWNER") return "The owner's account cannot be closed from here. Hand the business over first.";
  // Counts jobs on either side, as operator or as mechanic. A new status that means unfinished
  // work has to be added to this list, or accounts could close in the middle of such a job.
  auto st = ctx.db.prepare(
      "SELECT COUNT(*) FROM jobs WHERE (operator_id = ? OR mechanic_id = ?) "
      "AND status IN ('SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS')");
  st.args(u.id, u.id);
  st.step();
  if (st.i64(0) > 0)
    return "You have jobs that are still open. Finish or cancel them first, then close the account.";
  return {};
}

// Only tells the client what to show. delete_account asks deletion_blocker again, because a job
// may be posted or assigned between the two requests.
Reply deletion_check(Ctx& ctx) {
  auto reason = deletion_blocker(ctx);
  return ok(json{{"allowed", reason.empty()}, {"reason", reason.empty() ? json(nullptr) : json(reason)}});
}

Reply delete_account(Ctx& ctx) {
  if (!ctx.body.contains("password") || !ctx.body["password"].is_string())
    return invalid(json{{"password", "Enter your password."}});
  auto st = ctx.db.prepare("SELECT password_hash FROM users WHERE id = ?");
  st.args(ctx.me().id);
  st.step();
  // The password is checked before write access is requested, so a wrong one ends here with
  // nothing changed.
  if (!crypto::verify_password(st.text(0), ctx.body["password"].get<std::string>()))
    return invalid(json{{"password", "That password is not right."}}, "That password is not right.");
  ctx.write();
  // Asked after ctx.write(), next to the changes that depend on the answer.
  if (auto reason = deletion_blocker(ctx); !reason.empty()) return conflict(reason);
  auto id = ctx.me().id;
  // Job records stay for tax, accounting and disputes; the person's sign-in and details go.
  ctx.db
      .prepare("UPDATE users SET email = ?, full_name = 'Former member', phone = NULL, password_hash = '!', "
               "totp_secret = NULL, totp_pending_secret = NULL, mfa_enabled_at = NULL, deleted_at = ? WHERE id = ?")
      .args("deleted-" + ctx.me().public_id + "@invalid", clock::now_iso(), id)
      .run();
  ctx.db.prepare("UPDATE sessions SET revoked_at = COALESCE(revoked_at, ?) WHERE user_id = ?")
      .args(clock::now_iso(), id)
      .run();
  // Each statement takes the user id as its one parameter, which lets the loop run them all alike;
  // a statement added here must do the same. For an account without a mechanics row the last one
  // simply changes nothing.
  for (const char* sql : {"DELETE FROM recovery_codes WHERE user_id = ?", "DELETE FROM alerts WHERE user_id = ?",
                          "DELETE FROM email_links WHERE user_id = ?",
                          "UPDATE mechanics SET is_available = 0, notify_email = 0 WHERE user_id = ?"})
    ctx.db.prepare(sql).args(id).run();
  return ok_message("Your account is closed. Records of jobs you took part in are kept as the privacy policy says.");
}

Reply resend_confirmation(Ctx& ctx) {
  if (ctx.me().email_confirmed) return ok_message("Your email is already confirmed.");
  ctx.write();
  auto st = ctx.db.prepare("SELECT MAX(created_at) FROM email_links WHERE user_id = ? AND purpose = 'confirm'");
  st.args(ctx.me().id);
  // MAX returns a row even when no link exists, with NULL in it, so the null test is what lets a
  // first request through. The times are compared as text, which relies on clock::iso writing them
  // in a form that sorts by date.
  if (st.step() && !st.null(0) && st.text(0) > clock::iso(clock::now_ms() - clock::kMinute))
    return fail(429, "rate_limited", "We sent a link less than a minute ago. Check your inbox, then try again.");
  accounts::send_confirmation(ctx, ctx.me().id, ctx.me().email);
  return ok_message("We sent a new link to " + ctx.me().email + ".");
}

// Builds the refusal and checks nothing itself. Callers test the role first and return this reply.
Reply require_mechanic(Ctx& ctx) {
  (void)ctx;
  return forbidden("Only mechanics have this setting.");
}

json notify_prefs(Ctx& ctx) {
  auto st = ctx.db.prepare("SELECT notify_email, quiet_start, quiet_end, quiet_tz FROM mechanics WHERE user_id = ?");
  st.args(ctx.me().id);
  st.step();
  json quiet = nullptr;
  // quiet_start stands for the whole setting: when it is NULL the client gets null for quietHours,
  // whatever the other two columns hold.
  if (!st.null(1)) quiet = {{"start", st.i64(1)}, {"end", st.i64(2)}, {"timeZone", st.text(3)}};
  return json{{"notify", st.i32(0) != 0},
              {"quietHours", quiet},
              {"note", "Desktop alerts come while you are on duty. Quiet hours hold back the emails about new jobs."}};
}

Reply get_notifications(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return require_mechanic(ctx);
  return ok(notify_prefs(ctx));
}

// Replaces the settings as a whole. A body without quietHours leaves start and end empty, so the
// update clears any quiet hours stored before. The reply is read back through notify_prefs and has
// the same shape as the GET.
Reply put_notifications(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return require_mechanic(ctx);
  Form form(ctx.body);
  bool notify = form.flag("notify");
  std::optional<std::int64_t> start, end;
  std::string tz;
  if (form.has("quietHours")) {
    const auto& q = ctx.body["quietHours"];
    if (!q.is_object()) return invalid(json{{"quietHours", "Give quiet hours as start, end and time zone."}});
    // The nested object gets a form of its own, so its fields are checked by the same rules as
    // top-level ones. Start and end are not compared, so a span over midnight such as 22 to 6 is
    // accepted.
    Form quiet(q);
    start = quiet.integer("start", 0, 23, "Pick an hour from 0 to 23.");
    end = quiet.integer("end", 0, 23, "Pick an hour from 0 to 23.");
    tz = quiet.text("timeZone", 64, "Give the time zone.");
    // Checks only the shape of the name, not whether the zone exists. Up to two slashes are
    // allowed, as in America/Argentina/Buenos_Aires.
    static const std::regex zone(R"([A-Za-z_]+(/[A-Za-z0-9_+\-]+){0,2}|UTC)");
    if (!tz.empty() && !std::regex_match(tz, zone)) quiet.error("timeZone", "That is not a time zone name.");
    // The client shows one message for the whole quietHours field, so just the first nested
    // problem is passed up under that name.
    if (!quiet.ok()) return invalid(json{{"quietHours", quiet.details().begin().value()}});
  }
  if (!form.ok()) return invalid(form.details());
  ctx.write();
  ctx.db.prepare("UPDATE mechanics SET notify_email = ?, quiet_start = ?, quiet_end = ?, quiet_tz = ? WHERE user_id = ?")
      .args(notify, start, end, start ? std::optional<std::string>(tz) : std::nullopt, ctx.me().id)
      .run();
  return ok(notify_prefs(ctx));
}

Reply put_availability(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return require_mechanic(ctx);
  // Only a JSON boolean is taken. Text such as "true" or the number 1 is refused, so duty never
  // changes through a loose conversion.
  if (!ctx.body.contains("available") || !ctx.body["available"].is_boolean())
    return invalid(json{{"available", "Say true or false."}});
  bool available = ctx.body["available"].get<bool>();
  ctx.write();
  ctx.db.prepare("UPDATE mechanics SET is_available = ? WHERE user_id = ?").args(available, ctx.me().id).run();
  return ok(json{{"isAvailable", available}});
}

Reply activity(Ctx& ctx) {
  // ?1 is used twice and bound once, which covers jobs the user posted and jobs they hold. Entries
  // with the same time are ordered by t.id, so the list does not shuffle between requests.
  auto st = ctx.db.prepare(
      "SELECT t.id, t.at, j.public_id, j.tail, j.airport, t.status, t.note FROM timeline t "
      "JOIN jobs j ON j.id = t.job_id WHERE j.operator_id = ?1 OR j.mechanic_id = ?1 "
      "ORDER BY t.at DESC, t.id DESC LIMIT 100");
  st.args(ctx.me().id);
  json list = json::array();
  while (st.step())
    list.push_back({{"id", "t" + std::to_string(st.i64(0))},
                    {"at", st.text(1)},
                    {"jobId", st.text(2)},
                    {"tail", st.text(3)},
                    {"airport", st.text(4)},
                    {"status", st.text(5)},
                    {"note", or_null(st.opt_text(6))}});
  return ok(list);
}

}  // namespace

void register_two_step(httplib::Server& server, App& app);
void register_alerts(httplib::Server& server, App& app);

// DELETE on the devices path signs out every session, while the same verb with an id revokes a
// single one, so a client that drops the id ends all of them.
void register_me(httplib::Server& server, App& app) {
  route(server, app, "GET", "/api/v1/me", Access::SignedIn, get_me);
  route(server, app, "PATCH", "/api/v1/me", Access::SignedIn, patch_me);
  route(server, app, "GET", "/api/v1/me/devices", Access::SignedIn, devices);
  route(server, app, "DELETE", "/api/v1/me/devices", Access::SignedIn, sign_out_everywhere);
  route(server, app, "DELETE", "/api/v1/me/devices/:id", Access::SignedIn, revoke_device);
  route(server, app, "GET", "/api/v1/me/deletion", Access::SignedIn, deletion_check);
  route(server, app, "POST", "/api/v1/me/deletion", Access::SignedIn, delete_account);
  route(server, app, "POST", "/api/v1/me/email-confirmation", Access::SignedIn, resend_confirmation);
  route(server, app, "GET", "/api/v1/me/notifications", Access::SignedIn, get_notifications);
  route(server, app, "PUT", "/api/v1/me/notifications", Access::SignedIn, put_notifications);
  route(server, app, "PUT", "/api/v1/me/availability", Access::SignedIn, put_availability);
  route(server, app, "GET", "/api/v1/me/activity", Access::SignedIn, activity);
  register_two_step(server, app);
  register_alerts(server, app);
}

}  // namespace umbra
