// The signed-in account: record, profile, devices, deletion, mechanics' duty and notifications.
#include "accounts/accounts.hpp"
#include "accounts/routes.hpp"
#include "accounts/steps.hpp"
#include "accounts/store.hpp"
#include "accounts/views.hpp"
#include "core/builds.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/store.hpp"
#include "core/zones.hpp"
#include "security_log/security_log.hpp"

namespace umbra::accounts {

namespace {

// Builds the answer from three reads: the signed-in account's own record, the phone, which the
// store fetches separately, and the mechanic row. That row is looked up for mechanics only; for
// another role the view gets an empty optional.
Reply get_me(Ctx& ctx) {
  const auto& u = ctx.me();
  // The build comes from this request, so the stale flag follows the client that is asking now,
  // whatever build started the session.
  bool stale = builds::stale(builds::of(ctx.req).version, ctx.app.config.min_client_version);
  return ok(account_view(u, store::phone(ctx.db, u.id), u.is_mechanic() ? store::mechanic(ctx.db, u.id) : std::nullopt,
                         stale));
}

// Checks the fields before the first write and gathers their errors in one form, so a refusal
// changes nothing. The name and a mechanic's home base are then set in the same transaction.
Reply patch_me(Ctx& ctx) {
  Form form(ctx.body);
  auto name = form.text("fullName", 120, "Enter your name.");
  std::string home;
  std::string radius;
  bool mech = ctx.me().is_mechanic();
  if (mech) {
    home = upper(form.text("homeBaseAirport", 8, "Enter your home base airport."));
    radius = form.text("serviceRadius", 120);
    // An empty identifier is not looked up, so the missing-field message is not replaced or
    // doubled by the unknown-airport one.
    if (!home.empty() && !umbra::store::airport(ctx.db, home))
      form.error("homeBaseAirport", "We do not know that airport. Pick one from the suggestions.");
  }
  if (!form.ok()) return form.refusal();
  ctx.write();
  store::set_name(ctx.db, ctx.me().id, name);
  // Both values are written together: an empty radius is stored as NULL and so clears one set
  // earlier.
  if (mech) store::set_home_base(ctx.db, ctx.me().id, home, radius.empty() ? std::optional<std::string>() : radius);
  return no_content();
}

// Lists live sessions whatever their age, and ended ones only if they ended in the last 30 days.
// The store marks the row of the session making the request as current.
Reply devices(Ctx& ctx) {
  json list = json::array();
  for (const auto& d :
       store::devices(ctx.db, ctx.me().id, ctx.me().session_id, clock::iso(clock::now_ms() - 30 * clock::kDay)))
    list.push_back({{"id", d.id},
                    {"label", d.label},
                    {"current", d.current},
                    {"lastSeenAt", d.last_seen_at},
                    {"revokedAt", or_null(d.revoked_at)}});
  return ok(json{{"devices", list}});
}

// The id is the session's public id and is matched together with the account, so another account's
// device gets the same answer as one that does not exist. Revoking a device that has already ended
// succeeds again.
Reply revoke_device(Ctx& ctx) {
  ctx.write();
  if (!store::revoke_device(ctx.db, ctx.me().id, ctx.param("id"), clock::now_iso()))
    return not_found("That device is not signed in to this account.");
  return no_content();
}

// Ends the calling session too, as the store's update makes no exception for it. The log entry is
// written in the same transaction as the change.
Reply sign_out_everywhere(Ctx& ctx) {
  ctx.write();
  store::revoke_all_sessions(ctx.db, ctx.me().id, clock::now_iso());
  security_log::record(ctx.db, {ctx.me().id, security_log::Type::SignedOutEverywhere, "by the account itself",
                                security_log::ip_of(ctx), std::nullopt});
  return no_content();
}

// Why the account cannot be closed now, or empty when it can.
std::string deletion_blocker(Ctx& ctx) {
  const auto& u = ctx.me();
  if (u.role == Role::Owner) return "The owner's account cannot be closed from here. Hand the business over first.";
  // A job counts on either side: it holds back the operator who posted it as well as the mechanic
  // assigned to it.
  if (store::open_jobs(ctx.db, u.id) > 0)
    return "You have jobs that are still open. Finish or cancel them first, then close the account.";
  return {};
}

// Gives the same reason delete_account would give, but only as advice: a job can open after this
// answer, so the deletion tests again.
Reply deletion_check(Ctx& ctx) {
  auto reason = deletion_blocker(ctx);
  return ok(json{{"allowed", reason.empty()}, {"reason", reason.empty() ? json(nullptr) : json(reason)}});
}

Reply delete_account(Ctx& ctx) {
  if (!ctx.body.contains("password") || !ctx.body["password"].is_string())
    return invalid(json{{"password", "Enter your password."}});
  const auto& me = ctx.me();
  // The password checked here is a guess like a sign-in's: it counts on the account's tries (taken
  // before the check, kept when it is wrong, with the lock they set), so a session cannot guess
  // the password by closing the account.
  auto attempt = take_sign_in_try(ctx.db, ctx.app.write_lock, me.id);
  if (!attempt) return too_many_tries();
  // This check runs before ctx.write(), so the hashing does not hold up other writers.
  if (!crypto::verify_password(store::password_hash(ctx.db, me.id), ctx.body["password"].get<std::string>())) {
    record_wrong_password(ctx, me.id, "wrong password when closing the account", *attempt);
    return invalid(json{{"password", "That password is not right."}}, "That password is not right.");
  }
  // A right password does not count against the account. The try goes back before the write
  // transaction starts, so a refusal below (which rolls that transaction back) cannot keep it.
  {
    std::lock_guard writer(ctx.app.write_lock);
    give_back_sign_in_try(ctx.db, me.id, *attempt);
  }
  ctx.write();
  // Tested inside the write transaction, so a job opened since the deletion check is seen before
  // the account is closed.
  if (auto reason = deletion_blocker(ctx); !reason.empty()) return conflict(reason);
  // Job records stay for tax, accounting and disputes; the person's sign-in and details go.
  store::close_account(ctx.db, me.id, "deleted-" + me.public_id + "@invalid", clock::now_iso());
  return ok_message("Your account is closed. Records of jobs you took part in are kept as the privacy policy says.");
}

Reply resend_confirmation(Ctx& ctx) {
  if (ctx.me().email_confirmed) return ok_message("Your email is already confirmed.");
  ctx.write();
  // Read after ctx.write(), so that of two requests at the same moment the second sees the link
  // the first one made.
  auto last = store::last_link_at(ctx.db, ctx.me().id, "confirm");
  // Times are compared as ISO text. With a link sent at 12:00:30 and a request at 12:01:10, the
  // cutoff is 12:00:10; the link is later, so the request is refused. From 12:01:30 on it passes.
  if (last && *last > clock::iso(clock::now_ms() - clock::kMinute))
    return Failure{Code::RateLimited, "We sent a link less than a minute ago. Check your inbox, then try again."};
  send_confirmation(ctx.db, ctx.app.site_origin, ctx.me().id, ctx.me().email);
  return ok_message("We sent a new link to " + ctx.me().email + ".");
}

Failure mechanics_only() { return forbidden("Only mechanics have this setting."); }

// The start hour alone decides whether quiet hours are shown; without it the client gets null. The
// fallbacks for the end and the zone only matter for a row that has a start but lacks them.
json notify_view(const store::Notifications& n) {
  json quiet = nullptr;
  if (n.quiet_start)
    quiet = {{"start", *n.quiet_start}, {"end", n.quiet_end.value_or(0)}, {"timeZone", n.quiet_tz.value_or("")}};
  return json{{"notify", n.notify},
              {"quietHours", quiet},
              {"note", "Desktop alerts come while you are on duty. Quiet hours hold back the emails about new jobs."}};
}

Reply get_notifications(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return mechanics_only();
  return ok(notify_view(store::notifications(ctx.db, ctx.me().id)));
}

// Replaces the whole setting. When the body has no quietHours, the three optionals stay empty and
// the store clears the hours saved before.
Reply put_notifications(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return mechanics_only();
  Form form(ctx.body);
  store::Notifications n{form.flag("notify"), std::nullopt, std::nullopt, std::nullopt};
  if (form.has("quietHours")) {
    const auto& q = ctx.body["quietHours"];
    if (!q.is_object()) return invalid(json{{"quietHours", "Give quiet hours as start, end and time zone."}});
    // The nested object gets its own form, so its field names and errors stay apart from the outer
    // ones.
    Form quiet(q);
    // No order is asked of the two hours, so 22 to 7 is accepted as it stands.
    n.quiet_start = quiet.integer("start", 0, 23, "Pick an hour from 0 to 23.");
    n.quiet_end = quiet.integer("end", 0, 23, "Pick an hour from 0 to 23.");
    auto tz = quiet.text("timeZone", 64, "Give the time zone.");
    if (!tz.empty() && !zones::known(tz)) quiet.error("timeZone", "That is not a time zone name.");
    // Only the first nested error is passed on, under the outer key: a start of 25 answers
    // quietHours with "Pick an hour from 0 to 23."
    if (!quiet.ok()) return invalid(json{{"quietHours", quiet.details().begin().value()}});
    n.quiet_tz = tz;
  }
  if (!form.ok()) return form.refusal();
  ctx.write();
  store::set_notifications(ctx.db, ctx.me().id, n);
  return ok(notify_view(store::notifications(ctx.db, ctx.me().id)));
}

// Takes a real JSON boolean only; 1 or "true" is refused. The value is set, not toggled, so
// sending it twice does no harm.
Reply put_availability(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return mechanics_only();
  if (!ctx.body.contains("available") || !ctx.body["available"].is_boolean())
    return invalid(json{{"available", "Say true or false."}});
  bool available = ctx.body["available"].get<bool>();
  ctx.write();
  store::set_available(ctx.db, ctx.me().id, available);
  return ok(json{{"isAvailable", available}});
}

}  // namespace

// Access::SignedIn stands on each route because the handlers use ctx.me() without a test. The
// mechanic-only rule is not expressed here; those handlers check it themselves. DELETE on devices
// ends all sessions, with an id just one.
void me_routes(Router& r) {
  r.api("GET", "/api/v1/me", Access::SignedIn, get_me);
  r.api("PATCH", "/api/v1/me", Access::SignedIn, patch_me);
  r.api("GET", "/api/v1/me/devices", Access::SignedIn, devices);
  r.api("DELETE", "/api/v1/me/devices", Access::SignedIn, sign_out_everywhere);
  r.api("DELETE", "/api/v1/me/devices/:id", Access::SignedIn, revoke_device);
  r.api("GET", "/api/v1/me/deletion", Access::SignedIn, deletion_check);
  r.api("POST", "/api/v1/me/deletion", Access::SignedIn, delete_account);
  r.api("POST", "/api/v1/me/email-confirmation", Access::SignedIn, resend_confirmation);
  r.api("GET", "/api/v1/me/notifications", Access::SignedIn, get_notifications);
  r.api("PUT", "/api/v1/me/notifications", Access::SignedIn, put_notifications);
  r.api("PUT", "/api/v1/me/availability", Access::SignedIn, put_availability);
}

}  // namespace umbra::accounts
