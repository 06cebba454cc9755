// Sign-in with its second step, sign-up, the mechanic application, password reset, sign-out.
#include <regex>

#include "accounts.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "routes.hpp"
#include "store.hpp"

namespace umbra {

namespace {

// Handles accounts before and around a session: signing in with a password and then an optional
// code, opening an operator or mechanic account, mailing a reset link and ending a session. Each
// handler reads its input through a Form, returns early with a refusal, and opens the write
// transaction with ctx.write() once the slow or failing work is behind it. Both sign-in steps and
// both sign-up forms end in accounts::start_session, whose token goes back in the reply. With a
// second factor on, sign_in hands out a short-lived challenge instead, and complete_mfa trades it
// for the session.
constexpr int kMaxFailedSignIns = 10;
const std::string kBadCredentials = "That email and password do not match an account.";

// A password field is taken exactly as typed: blanks are part of it.
std::string raw_password(Form& form, const json& body, const std::string& name) {
  // The order of the two tests matters: reading a missing key from a const json is undefined, and
  // get<std::string>() below throws on a number or null. An empty string passes here and is left
  // to the caller's own checks.
  if (!body.contains(name) || !body[name].is_string()) {
    form.error(name, "Enter a password.");
    return {};
  }
  return body[name].get<std::string>();
}

// What sign_in needs from the user row, copied at the time of reading. The locked_until text is
// empty when no lock was ever set or a good sign-in cleared it; a time in the past means the lock
// has run out.
struct Account {
  std::int64_t id;
  std::string hash;
  bool mfa_on;
  std::optional<std::string> locked_until;
};

// Deleted accounts are left out, so to sign_in they look the same as an address that was never
// registered.
std::optional<Account> find_account(db::Conn& db, const std::string& email) {
  auto st = db.prepare("SELECT id, password_hash, mfa_enabled_at IS NOT NULL, locked_until FROM users "
                       "WHERE email = ? AND deleted_at IS NULL");
  st.args(email);
  if (!st.step()) return std::nullopt;
  return Account{st.i64(0), st.text(1), st.i32(2) != 0, st.opt_text(3)};
}

// Both CASE branches see the count from before this update, hence the repeated + 1: with 9
// failures stored, the tenth gives 9 + 1 >= 10 and sets a lock 15 minutes ahead, while with 8
// stored the old locked_until stays. The count is cleared by a correct password in sign_in, not by
// the lock running out.
void count_failure(db::Conn& db, std::int64_t user_id) {
  db.prepare("UPDATE users SET failed_logins = failed_logins + 1, locked_until = CASE WHEN failed_logins + 1 >= ? "
             "THEN ? ELSE locked_until END WHERE id = ?")
      .args(kMaxFailedSignIns, clock::iso(clock::now_ms() + 15 * clock::kMinute), user_id)
      .run();
}

Reply sign_in(Ctx& ctx) {
  if (auto refused = check_human(ctx, "signin")) return *refused;
  Form form(ctx.body);
  auto email = form.text("email", 254, "Enter your email.");
  auto password = raw_password(form, ctx.body, "password");
  if (!form.ok()) return invalid(form.details(), "Enter your email and password.");
  auto account = find_account(ctx.db, email);
  // The lock is tested before the password, so during those 15 minutes even the right password is
  // refused and no further failure is counted. Both times are text from the same clock format, so
  // comparing them as strings compares them in time.
  if (account && account->locked_until && *account->locked_until > clock::now_iso())
    return fail(429, "rate_limited", "Too many tries. Wait 15 minutes, or reset your password.");
  // A missing account costs the same time as a wrong password, so timing tells nothing.
  static const std::string dummy = crypto::hash_password("not-a-real-password!").value_or("");
  bool good = crypto::verify_password(account ? account->hash : dummy, password);
  // The account test must stay beside the password test: without an account the password was
  // compared with the dummy hash, and a match there must not lead on to account->id.
  if (!account || !good) {
    // Runs before ctx.write(), apart from the transaction that a successful sign-in opens further
    // down.
    if (account) count_failure(ctx.db, account->id);
    return fail(401, "invalid_credentials", kBadCredentials);
  }
  ctx.write();
  ctx.db.prepare("UPDATE users SET failed_logins = 0, locked_until = NULL WHERE id = ?").args(account->id).run();
  // With the second factor on, a right password earns only a challenge. The caller gets the random
  // token itself while the table stores its SHA-256, so complete_mfa has to hash what it receives
  // before looking it up.
  if (account->mfa_on) {
    auto challenge = crypto::random_token(32);
    ctx.db.prepare("INSERT INTO mfa_challenges (user_id, token_hash, expires_at) VALUES (?, ?, ?)")
        .args(account->id, crypto::sha256_hex(challenge), clock::iso(clock::now_ms() + 10 * clock::kMinute))
        .run();
    return ok(json{{"mfaRequired", true}, {"challengeToken", challenge}});
  }
  auto token = accounts::start_session(ctx.db, account->id, accounts::device_label(ctx.body));
  return ok(json{{"token", token}, {"mfaRequired", false}});
}

Reply complete_mfa(Ctx& ctx) {
  Form form(ctx.body);
  auto challenge = form.text("challengeToken", 200, "The sign-in has expired. Sign in again.");
  auto code = form.text("code", 40, "Enter the code from your authenticator app.");
  if (!form.ok()) return invalid(form.details(), "Enter the code from your authenticator app.");
  // Must be the same hash that sign_in stored, or no row will match.
  auto hash = crypto::sha256_hex(challenge);
  // The attempt is counted before the code is checked, and survives a wrong code.
  auto counted = ctx.db
                     .prepare("UPDATE mfa_challenges SET attempts = attempts + 1 WHERE token_hash = ? "
                              "AND used_at IS NULL AND expires_at > ? AND attempts < 5")
                     .args(hash, clock::now_iso())
                     .run();
  // One changed row means the challenge exists, is unused, has not expired and had tries left.
  // Attempts 0 to 4 pass the condition, which gives five tries; the sixth changes nothing. All
  // those failures share one answer, so the caller learns only that they must start again.
  if (counted != 1) return fail(401, "challenge_expired", "That sign-in has expired. Sign in again.");
  ctx.write();
  // The row is read again inside the write transaction because another request with the same
  // challenge may have used it since the attempt was counted.
  auto st = ctx.db.prepare("SELECT id, user_id FROM mfa_challenges WHERE token_hash = ? AND used_at IS NULL");
  st.args(hash);
  if (!st.step()) return fail(401, "challenge_expired", "That sign-in has expired. Sign in again.");
  auto challenge_id = st.i64(0), user_id = st.i64(1);
  if (!accounts::second_factor_ok(ctx, user_id, code))
    return fail(400, "invalid_code", "That code did not match. Try the newest code from your app.");
  // Marking the challenge used goes together with starting the session, so one challenge cannot be
  // traded for a second session.
  ctx.db.prepare("UPDATE mfa_challenges SET used_at = ? WHERE id = ?").args(clock::now_iso(), challenge_id).run();
  return ok(json{{"token", accounts::start_session(ctx.db, user_id, accounts::device_label(ctx.body))}});
}

// Common checks of the two sign-up forms.
void check_identity(Form& form, const std::string& name, const std::string& email, const std::string& password) {
  (void)name;
  if (!email.empty() && !looks_like_email(email)) form.error("email", "Enter a valid email.");
  if (auto problem = accounts::password_problem(password); !problem.empty()) form.error("password", problem);
}

// Unlike find_account this also counts deleted users, so an address still held by a deleted row
// cannot be registered again. Call it after ctx.write(), so that no other sign-up can insert the
// address between this check and insert_user.
bool email_taken(db::Conn& db, const std::string& email) {
  auto st = db.prepare("SELECT 1 FROM users WHERE email = ?");
  st.args(email);
  return st.step();
}

// Expects an already hashed password and a free email. An empty phone is stored as NULL, which is
// what operator sign-up passes.
std::int64_t insert_user(Ctx& ctx, const std::string& role, const std::string& name, const std::string& email,
                         const std::string& hash, const std::string& phone) {
  ctx.db
      .prepare("INSERT INTO users (public_id, email, full_name, role, password_hash, phone, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .args(store::new_id("u_"), email, name, role, hash, phone.empty() ? std::optional<std::string>() : phone,
            clock::now_iso())
      .run();
  // Has to be read straight after the insert on the same connection, since another insert would
  // replace it.
  return ctx.db.last_id();
}

const std::string kEmailTaken = "An account already uses this email. Sign in, or reset the password.";

Reply sign_up(Ctx& ctx) {
  if (auto refused = check_human(ctx, "signup")) return *refused;
  Form form(ctx.body);
  auto name = form.text("fullName", 120, "Enter your name.");
  auto email = form.text("email", 254, "Enter your email.");
  auto password = raw_password(form, ctx.body, "password");
  check_identity(form, name, email, password);
  if (!form.ok()) return invalid(form.details());
  // Hashing is deliberately slow work, so it is done before ctx.write() and other writers do not
  // wait for it. An empty result means no hash could be made, and no user is stored.
  auto hash = crypto::hash_password(password);
  if (!hash) return fail(503, "unavailable", "We are busy right now. Try again in a moment.");
  ctx.write();
  if (email_taken(ctx.db, email)) return invalid(json{{"email", kEmailTaken}});
  auto id = insert_user(ctx, "OPERATOR", name, email, *hash, "");
  accounts::send_confirmation(ctx, id, email);
  auto token = accounts::start_session(ctx.db, id, accounts::device_label(ctx.body));
  Reply r = ok(json{{"token", token}});
  r.status = 201;
  return r;
}

// The mechanic form as read, with certificate and home base in upper case. Optional text that was
// not given stays an empty string here and becomes NULL on insert.
struct Application {
  std::string name, phone, email, password, certificate, ia_expires, ratings, home_base, radius;
  bool is_ia = false;
  std::int64_t years = 0;
  std::string carrier, policy, insurance_expires, insurance_notes;
};

void check_dates(Form& form, Application& a) {
  // Dividing and multiplying by whole days drops the time of day, leaving midnight UTC. An IA that
  // expires today is therefore not below today and is accepted.
  auto today = clock::now_ms() / clock::kDay * clock::kDay;
  if (a.is_ia) {
    auto d = clock::parse_date(a.ia_expires);
    if (!d) form.error("iaExpiresAt", "Enter the IA expiry date as YYYY-MM-DD.");
    else if (*d < today) form.error("iaExpiresAt", "This IA has expired. Enter the current expiry date.");
  } else {
    // A date sent without the IA flag is dropped, so the stored row cannot hold an expiry for an
    // authorization the mechanic does not claim.
    a.ia_expires.clear();
  }
  // Only the format is checked. A past insurance date is accepted here and stops the mechanic
  // later, when not_eligible runs for a job.
  if (!a.insurance_expires.empty() && !clock::parse_date(a.insurance_expires))
    form.error("insuranceExpiresAt", "Enter the date as YYYY-MM-DD, or leave it empty.");
}

// Reads and checks every field before giving up, so the applicant sees all problems at once. An
// empty result means the messages are in the form that was passed in.
std::optional<Application> read_application(Ctx& ctx, Form& form) {
  Application a;
  a.name = form.text("fullName", 120, "Enter your name.");
  a.phone = form.text("phone", 30, "Enter a phone number operators and dispatch can reach you on.");
  a.email = form.text("email", 254, "Enter your email.");
  a.password = raw_password(form, ctx.body, "password");
  a.certificate = upper(form.text("certificateNumber", 20, "Enter your A&P certificate number."));
  a.is_ia = form.flag("isIA");
  a.ia_expires = form.text("iaExpiresAt", 10);
  a.ratings = form.text("ratings", 200, "List your ratings, for example Airframe, Powerplant.");
  a.home_base = upper(form.text("homeBaseAirport", 8, "Enter your home base airport."));
  a.radius = form.text("serviceRadius", 120);
  auto years = form.text("yearsExperience", 3, "Enter your years of experience.");
  a.carrier = form.text("insuranceCarrier", 120);
  a.policy = form.text("insurancePolicyNumber", 60);
  a.insurance_expires = form.text("insuranceExpiresAt", 10);
  a.insurance_notes = form.text("insuranceNotes", 1000);
  check_identity(form, a.name, a.email, a.password);
  static const std::regex cert("[A-Z0-9]{6,12}"), phone(R"([0-9+().\- ]{7,30})"), whole("[0-9]{1,2}");
  if (!a.certificate.empty() && !std::regex_match(a.certificate, cert))
    form.error("certificateNumber", "Enter the certificate number as printed: 6 to 12 letters and digits.");
  if (!a.phone.empty() && !std::regex_match(a.phone, phone)) form.error("phone", "Enter a valid phone number.");
  // The pattern allows one or two digits, so std::stoll cannot throw or overflow: "07" becomes 7,
  // while "100" fits the three-character field but is refused here.
  if (!years.empty() && !std::regex_match(years, whole)) form.error("yearsExperience", "Enter a whole number of years.");
  else if (!years.empty()) a.years = std::stoll(years);
  if (!a.home_base.empty() && !store::airport(ctx.db, a.home_base))
    form.error("homeBaseAirport", "We do not know that airport. Pick one from the suggestions.");
  check_dates(form, a);
  if (!form.ok()) return std::nullopt;
  return a;
}

Reply apply_as_mechanic(Ctx& ctx) {
  if (auto refused = check_human(ctx, "apply")) return *refused;
  Form form(ctx.body);
  auto a = read_application(ctx, form);
  if (!a) return invalid(form.details(), "Please fix the highlighted fields.");
  auto hash = crypto::hash_password(a->password);
  if (!hash) return fail(503, "unavailable", "We are busy right now. Try again in a moment.");
  ctx.write();
  if (email_taken(ctx.db, a->email)) return invalid(json{{"email", kEmailTaken}}, "Please fix the highlighted fields.");
  // The user row comes first because the mechanics row needs its id. That second insert names no
  // verification columns, so they take the table's defaults, and not_eligible asks for VERIFIED in
  // both before the mechanic can take work.
  auto id = insert_user(ctx, "MECHANIC", a->name, a->email, *hash, a->phone);
  auto opt = [](const std::string& s) { return s.empty() ? std::optional<std::string>() : s; };
  ctx.db
      .prepare("INSERT INTO mechanics (user_id, certificate_number, is_ia, ia_expires_at, ratings, home_base, "
               "service_radius, years_experience, insurance_carrier, insurance_policy_number, insurance_expires_at, "
               "insurance_notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(id, a->certificate, a->is_ia, opt(a->ia_expires), a->ratings, a->home_base, opt(a->radius), a->years,
            opt(a->carrier), opt(a->policy), opt(a->insurance_expires), opt(a->insurance_notes))
      .run();
  accounts::send_confirmation(ctx, id, a->email);
  Reply r = ok(json{{"token", accounts::start_session(ctx.db, id, accounts::device_label(ctx.body))}});
  r.status = 201;
  return r;
}

Reply password_reset(Ctx& ctx) {
  Form form(ctx.body);
  auto email = form.text("email", 254, "Enter a valid email.");
  if (!email.empty() && !looks_like_email(email)) form.error("email", "Enter a valid email.");
  if (!form.ok()) return invalid(form.details(), "Enter a valid email.");
  ctx.write();
  auto st = ctx.db.prepare(
      "SELECT u.id, (SELECT MAX(created_at) FROM email_links l WHERE l.user_id = u.id AND l.purpose = 'reset') "
      "FROM users u WHERE u.email = ? AND u.deleted_at IS NULL");
  // The subquery yields the newest reset link's time, or NULL when there was none. NULL lets a
  // link through, and so does a time over a minute old; after a link made 40 seconds ago nothing
  // is sent, yet the reply below reads the same.
  st.args(email);
  // One link a minute at most; the answer is the same whether or not the account exists.
  if (st.step() && (st.null(1) || st.text(1) < clock::iso(clock::now_ms() - clock::kMinute))) {
    auto token = accounts::make_link(ctx.db, st.i64(0), "reset", clock::kHour);
    accounts::queue_mail(ctx.db, email, "Set a new Umbra Vazovodo password",
                         "Open this link within an hour to set a new password:\n" + ctx.app.site_origin +
                             "/reset-password?token=" + token + "\n\nIf you did not ask for it, ignore this mail.");
  }
  return ok_message("If an account uses " + email +
                    ", we have emailed it a link to set a new password. The link works for one hour.");
}

Reply sign_out(Ctx& ctx) {
  ctx.write();
  // Ends just the session that made this call; the user's sessions on other devices go on.
  ctx.db.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ?").args(clock::now_iso(), ctx.me().session_id).run();
  return no_content();
}

}  // namespace

// The four routes marked Replay::NotKept are those whose replies can carry a session or challenge
// token. Sign-out needs Access::SignedIn because it reads the session from ctx.me().
void register_auth(httplib::Server& server, App& app) {
  route(server, app, "POST", "/api/v1/auth/session", Access::Public, sign_in, Replay::NotKept);
  route(server, app, "POST", "/api/v1/auth/session/mfa", Access::Public, complete_mfa, Replay::NotKept);
  route(server, app, "DELETE", "/api/v1/auth/session", Access::SignedIn, sign_out);
  route(server, app, "POST", "/api/v1/auth/signup", Access::Public, sign_up, Replay::NotKept);
  route(server, app, "POST", "/api/v1/auth/signup/mechanic", Access::Public, apply_as_mechanic, Replay::NotKept);
  route(server, app, "POST", "/api/v1/auth/password-reset", Access::Public, password_reset);
}

}  // namespace umbra
