// User support on the desk: an account looked up by e-mail with what explains a failed sign-in,
// and the four support actions. A reset link goes only to the account's own address, never into
// an answer; staff accounts are for the owner alone; every action is audited and written to the
// account's security log in the request's one transaction.
#include "accounts/steps.hpp"
#include "accounts/store.hpp"
#include "core/clock.hpp"
#include "desk/routes.hpp"
#include "desk/store.hpp"
#include "security_log/security_log.hpp"
#include "support/store.hpp"
#include "support/support.hpp"

namespace umbra::desk {

namespace {

using support::store::Account;

// The switch has no default, so a compiler can warn when a new role is left out. The last return
// covers a value outside the listed ones.
std::string role_label(Role role) {
  switch (role) {
    case Role::Operator:
      return "Operator";
    case Role::Mechanic:
      return "Mechanic";
    case Role::Admin:
      return "Dispatcher";
    case Role::Owner:
      return "Owner";
  }
  return "Account";
}

Role role_of(const Account& a) { return kRoleNames.parse(a.role).value_or(Role::Operator); }

// Seconds until the account's lock lifts; 0 when it is not locked.
std::int64_t locked_seconds(const Account& a, std::int64_t now_ms) {
  if (!a.locked_until) return 0;
  auto until = clock::parse_iso(*a.locked_until);
  if (!until || *until <= now_ms) return 0;
  // Rounds up, so a lock that still holds never reads as 0: 1 ms left gives 1, 1000 ms gives 1 and
  // 1001 ms gives 2.
  return (*until - now_ms + 999) / 1000;
}

// Newest-events view of one account. The store's result may run past the limit; the surplus is cut
// off and reported through `more`, which is overwritten on each call.
json events_json(db::Conn& db, std::int64_t user_id, bool& more) {
  auto rows = security_log::recent(db, user_id, support::kEventLimit);
  more = rows.size() > static_cast<size_t>(support::kEventLimit);
  if (more) rows.resize(support::kEventLimit);
  json out = json::array();
  for (const auto& e : rows)
    out.push_back({{"id", std::to_string(e.id)},
                   {"createdAt", e.created_at},
                   {"type", security_log::label(e.type)},
                   {"detail", e.detail},
                   {"ip", or_null(e.ip)}});
  return out;
}

// Collects what the stores know about the account into Facts, lets support::findings draw the
// conclusions, and returns both the conclusions and the raw values. One `now` serves the lock, the
// resets and the last sign-in, so the figures agree with each other.
json found_json(db::Conn& db, const Account& a) {
  auto now = clock::now_ms();
  auto role = role_of(a);
  auto resets = support::store::resets(db, a.id, clock::iso(now));
  auto mechanic = support::store::mechanic_status(db, a.id);
  // The initializer is positional, so its order must follow the fields of Facts. The minutes since
  // the last sign-in start out empty and are set just below, only when there is a sign-in whose
  // time can be read.
  support::Facts facts{role,
                       a.failed_sign_ins,
                       locked_seconds(a, now),
                       a.mfa_enabled_at.has_value(),
                       a.email_confirmed_at.has_value(),
                       resets.outstanding,
                       std::nullopt,
                       mechanic ? std::optional(mechanic->verification) : std::nullopt};
  // Whole minutes, rounded down: a sign-in 119 seconds ago counts as 1.
  if (auto last = security_log::last_sign_in(db, a.id))
    if (auto at = clock::parse_iso(*last)) facts.minutes_since_sign_in = (now - *at) / clock::kMinute;
  json findings = json::array();
  for (const auto& f : support::findings(facts))
    findings.push_back({{"summary", f.summary}, {"likelyCause", f.likely_cause}});
  json lockouts = json::array();
  // An entry appears for failed attempts even before they lock the account, with
  // `retryAfterSeconds` 0, and also for a lock still running when the failure count is 0.
  if (a.failed_sign_ins > 0 || facts.locked_seconds > 0)
    lockouts.push_back({{"key", "signin:" + a.email},
                        {"label", "Wrong passwords for this email"},
                        {"attempts", a.failed_sign_ins},
                        {"retryAfterSeconds", facts.locked_seconds}});
  bool more_events = false;
  // Runs before the answer is put together because it also fills `more_events`, which the answer
  // reads.
  auto events = events_json(db, a.id, more_events);
  return {{"found", true},
          {"email", a.email},
          {"findings", findings},
          {"suggestions", json::array()},
          {"user",
           {{"fullName", a.full_name},
            {"email", a.email},
            {"createdAt", a.created_at},
            {"sessionsValidFrom", support::store::sessions_ended_at(db, a.id).value_or(a.created_at)},
            {"mfaEnabledAt", or_null(a.mfa_enabled_at)}}},
          {"roleLabel", role_label(role)},
          {"outstandingResets", resets.outstanding},
          {"lastResetIssuedAt", or_null(resets.last_issued_at)},
          {"lockouts", lockouts},
          {"mechanic", mechanic ? json{{"verificationStatus", mechanic->verification},
                                       {"suspendedAt", or_null(mechanic->suspended_at)},
                                       {"suspendedReason", or_null(mechanic->suspended_reason)}}
                                : json(nullptr)},
          {"securityEvents", events},
          {"limits", {{"securityEvents", support::kEventLimit}, {"suggestions", support::kSuggestionLimit}}},
          {"more", {{"securityEvents", more_events}, {"suggestions", false}}}};
}

// Answers a miss in nearly the same shape as found_json, with null or empty values. `roleLabel`,
// `outstandingResets` and `lastResetIssuedAt` are absent here, so a reader must check `found` or
// `user` first.
json not_found_json(db::Conn& db, const std::string& email) {
  // The pool is bounded too, so a look-up costs the same however many accounts share a domain.
  auto close = support::near_misses(email, support::store::lookalikes(db, email, 2000), support::kSuggestionLimit);
  bool more = close.size() > static_cast<size_t>(support::kSuggestionLimit);
  if (more) close.resize(support::kSuggestionLimit);
  json suggestions = json::array();
  for (const auto& c : close) suggestions.push_back({{"email", c.email}, {"fullName", c.full_name}});
  return {{"found", false},
          {"email", email},
          {"findings", json::array({{{"summary",
                                      "No account uses this address. They may have signed up with another "
                                      "one, or it may be mistyped."},
                                     {"likelyCause", true}}})},
          {"suggestions", suggestions},
          {"user", nullptr},
          {"lockouts", json::array()},
          {"mechanic", nullptr},
          {"securityEvents", json::array()},
          {"limits", {{"securityEvents", support::kEventLimit}, {"suggestions", support::kSuggestionLimit}}},
          {"more", {{"securityEvents", false}, {"suggestions", more}}}};
}

// A miss is still a successful answer with `found` false; only an address that is absent, blank,
// over 254 bytes or not shaped like an e-mail is refused. The address is trimmed before these
// checks.
Reply lookup(Ctx& ctx) {
  if (!ctx.me().acts_as_staff()) return not_found();
  auto email = ctx.req.has_param("email") ? trim(ctx.req.get_param_value("email")) : std::string();
  if (email.empty() || email.size() > 254 || !looks_like_email(email))
    return invalid(json{{"email", "Enter the whole email address to look up."}},
                   "Enter the whole email address to look up.");
  auto account = support::store::account(ctx.db, email);
  return ok(account ? found_json(ctx.db, *account) : not_found_json(ctx.db, email));
}

// What a finished action hands back to act: the first three fields go into the audit row, and
// `message` is the answer shown to the member of staff.
struct Done {
  std::string audit_label;
  bool high_impact;
  std::string summary, message;
};

// Carries out one action and writes the account's security log, but leaves the audit row to act.
// The refusals for a recent link and for two-step already off come before any change in their
// branches.
Result<Done> run(Ctx& ctx, const support::Request& request, const Account& a) {
  auto now = clock::now_iso();
  const auto& who = ctx.me();
  // `detail` is joined on straight after the closing bracket, so a caller brings its own
  // separator: ": lost phone" gives "by Name (address): lost phone".
  auto log = [&](security_log::Type type, const std::string& detail) {
    security_log::record(ctx.db, {a.id, type, "by " + who.full_name + " (" + who.email + ")" + detail,
                                  security_log::ip_of(ctx), who.id});
  };
  switch (request.action) {
    case support::Action::ClearLockout:
      // Both halves: the count of failures and the time the lock lifts.
      accounts::store::clear_failed_sign_ins(ctx.db, a.id);
      log(security_log::Type::LockoutCleared, "");
      return Done{"Cleared a lockout", false, "Cleared the sign-in lockout of " + a.email + ".",
                  "The lockout on " + a.email + " is cleared. They can try their password again now."};
    case support::Action::Reset: {
      auto last = support::store::resets(ctx.db, a.id, now).last_issued_at;
      // Times are compared as text, which works because ISO times of one format sort in time
      // order. A link issued 30 seconds ago is refused; one issued exactly a minute ago is not.
      if (last && *last > clock::iso(clock::now_ms() - clock::kMinute))
        return conflict("A reset link went to " + a.email +
                        " less than a minute ago. Ask them to look for it, in spam too, before sending another.");
      // To the address on the account, whatever was typed; the answer never carries the link.
      accounts::send_reset_link(ctx.db, ctx.app.site_origin, a.id, a.email);
      log(security_log::Type::ResetLinkSent, "");
      return Done{"Emailed a reset link", false, "Emailed a password-reset link to " + a.email + ".",
                  "A reset link is on its way to " + a.email + ". It works for one hour."};
    }
    case support::Action::SignOut:
      accounts::store::revoke_all_sessions(ctx.db, a.id, now);
      log(security_log::Type::SignedOutEverywhere, "");
      return Done{"Signed out every device", true, "Signed out every device of " + a.email + ".",
                  "Every device of " + a.email + " is signed out. They can sign back in with their password."};
    case support::Action::ClearTwoStep:
      if (!a.mfa_enabled_at) return conflict("Two-step sign-in is already off for " + a.email + ".");
      accounts::store::disable_two_step(ctx.db, a.id);
      // The pending secret goes too, so a half-finished set-up does not outlive the removal.
      // Ending the sessions then makes every device sign in again under the new terms.
      accounts::store::set_pending_secret(ctx.db, a.id, std::nullopt);
      accounts::store::revoke_all_sessions(ctx.db, a.id, now);
      log(security_log::Type::TwoStepRemoved, ": " + request.reason);
      return Done{
          "Removed two-step sign-in", true,
          "Removed two-step sign-in from " + a.email + " and signed out every device. Confirmed by: " + request.reason,
          "Two-step sign-in is off for " + a.email +
              " and every device is signed out. They sign in with the password alone until they turn it on "
              "again."};
  }
  // Reached only by an action outside the cases above, each of which returns.
  return internal("unknown support action");
}

Reply act(Ctx& ctx) {
  if (!ctx.me().acts_as_staff()) return not_found();
  auto request = support::read_request(ctx.body);
  if (!request) return request.failure();
  // The account is read after writing starts, so the role check and the action rest on the same
  // state. It is looked up afresh by e-mail; nothing is carried over from an earlier lookup.
  ctx.write();
  auto account = support::store::account(ctx.db, request->email);
  if (!account) return not_found("No account uses that address. Look it up again.");
  // The permission depends on both roles, the caller's and the account's, so it can be decided
  // only once the account is loaded, and must come before run changes anything.
  if (auto may = support::may_act_on(ctx.me().role, role_of(*account)); !may) return may.failure();
  auto done = run(ctx, *request, *account);
  if (!done) return done.failure();
  // Written only after run succeeds, so a refused action leaves no audit row. The target is the
  // account's public id, with its e-mail as the label.
  store::audit(
      ctx.db,
      {ctx.me().id, done->audit_label, done->high_impact, done->summary, "USER", account->public_id, account->email},
      clock::now_iso());
  return ok(json{{"message", done->message}});
}

}  // namespace

// The routes themselves ask only for a signed-in caller. The staff check is the first line of each
// handler, and a new handler here needs its own.
void support_routes(Router& r) {
  r.api("GET", "/api/v1/admin/users", Access::SignedIn, lookup);
  r.api("POST", "/api/v1/admin/users/support", Access::SignedIn, act);
}

}  // namespace umbra::desk
