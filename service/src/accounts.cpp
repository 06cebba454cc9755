/*
 * Holds the account steps that several routes share, working directly on the database connection.
 * Sessions and mailed links follow one pattern: a random token goes back to the caller while the
 * table keeps its SHA-256 hash. Confirming an address also releases the jobs held back until then.
 * account_record puts together the signed-in person's data, adding the mechanic part by role and a
 * client standing by version comparison.
 */
#include "accounts.hpp"

#include <sstream>

#include "clock.hpp"
#include "crypto.hpp"
#include "store.hpp"

namespace umbra::accounts {

std::string password_problem(const std::string& password) {
  size_t chars = 0;
  bool symbol = false;
  for (unsigned char c : password) {
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
    // skipped, so a two-byte letter such as é counts once.
    if ((c & 0xC0) != 0x80) ++chars;
    // Only ASCII punctuation and control characters count as a symbol; a space or an accented
    // letter does not.
    if (c < 0x80 && !std::isalnum(c) && c != ' ') symbol = true;
  }
  if (chars < 12) return "Use at least 12 characters.";
  if (password.size() > 256) return "Keep the password to 256 characters or fewer.";
  if (!symbol) return "Add a symbol such as ! ? # or -.";
  return {};
}

std::string start_session(db::Conn& conn, std::int64_t user_id, const std::string& label) {
  auto token = crypto::random_token(32);
  auto now = clock::now_iso();
  conn.prepare("INSERT INTO sessions (public_id, user_id, token_hash, label, created_at, last_seen_at) "
               "VALUES (?, ?, ?, ?, ?, ?)")
      .args(store::new_id("d_"), user_id, crypto::sha256_hex(token), label, now, now)
      .run();
  // This is the one moment the plain token is available, since the row holds just its hash.
  return token;
}

void queue_mail(db::Conn& conn, const std::string& to, const std::string& subject, const std::string& body) {
  conn.prepare("INSERT INTO outbox (to_email, subject, body, created_at) VALUES (?, ?, ?, ?)")
      .args(to, subject, body, clock::now_iso())
      .run();
}

// Stores the hash and an expiry of now plus ttl_ms, both times taken from one clock reading so
// that the lifetime is exact. The caller must put the returned token into the mail, as it cannot
// be recovered from the table.
std::string make_link(db::Conn& conn, std::int64_t user_id, const std::string& purpose, std::int64_t ttl_ms) {
  auto token = crypto::random_token(32);
  auto now = clock::now_ms();
  conn.prepare("INSERT INTO email_links (user_id, purpose, token_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?)")
      .args(user_id, purpose, crypto::sha256_hex(token), clock::iso(now), clock::iso(now + ttl_ms))
      .run();
  return token;
}

void send_confirmation(Ctx& ctx, std::int64_t user_id, const std::string& email) {
  auto token = make_link(ctx.db, user_id, "confirm", 7 * clock::kDay);
  queue_mail(ctx.db, email, "Confirm your email for Umbra Vazovodo",
             "Open this link to confirm your address:\n" + ctx.app.site_origin + "/confirm-email?token=" + token +
                 "\n\nJobs you post reach mechanics once it is confirmed.");
}

void confirm_email(db::Conn& conn, std::int64_t user_id) {
  auto now = clock::now_iso();
  // The IS NULL condition keeps the first confirmation time when a link is followed again.
  conn.prepare("UPDATE users SET email_confirmed_at = ? WHERE id = ? AND email_confirmed_at IS NULL")
      .args(now, user_id)
      .run();
  // Must run before the jobs are updated: it finds the held jobs by their empty released_at, which
  // the next statement fills. In the other order no timeline entry would be written. Just
  // SUBMITTED jobs get an entry, while the update releases the operator's held jobs of every
  // status.
  conn.prepare("INSERT INTO timeline (job_id, status, note, at) SELECT id, status, ?, ? FROM jobs "
               "WHERE operator_id = ? AND released_at IS NULL AND status = 'SUBMITTED'")
      .args("Email confirmed; sent to mechanics", now, user_id)
      .run();
  conn.prepare("UPDATE jobs SET released_at = ?, updated_at = ? WHERE operator_id = ? AND released_at IS NULL")
      .args(now, now, user_id)
      .run();
}

nlohmann::json mechanic_record(db::Conn& conn, std::int64_t user_id) {
  auto st = conn.prepare(
      "SELECT is_available, verification_status, id_verification, payouts, home_base, service_radius, "
      "certificate_number, is_ia, ia_expires_at, ratings, years_experience FROM mechanics WHERE user_id = ?");
  st.args(user_id);
  if (!st.step()) return nullptr;
  // The numbers are positions in the SELECT list above, counted from 0, so adding or moving a
  // column there means renumbering here.
  return nlohmann::json{{"isAvailable", st.i32(0) != 0},   {"verificationStatus", st.text(1)},
                        {"idVerification", st.text(2)},    {"payouts", st.text(3)},
                        {"homeBaseAirport", st.text(4)},   {"serviceRadius", or_null(st.opt_text(5))},
                        {"certificateNumber", st.text(6)}, {"isIA", st.i32(7) != 0},
                        {"iaExpiresAt", or_null(st.opt_text(8))},   {"ratings", st.text(9)},
                        {"yearsExperience", st.i64(10)}};
}

nlohmann::json account_record(Ctx& ctx) {
  const auto& u = ctx.me();
  auto st = ctx.db.prepare("SELECT phone FROM users WHERE id = ?");
  st.args(u.id);
  st.step();
  nlohmann::json user{{"id", u.public_id},   {"role", u.role},
                      {"fullName", u.full_name}, {"email", u.email},
                      {"emailConfirmed", u.email_confirmed}, {"phone", or_null(st.opt_text(0))},
                      {"twoStepEnabled", u.mfa_on}};
  nlohmann::json record{{"user", user}, {"textsAvailable", false}};
  if (u.is_mechanic()) record["mechanic"] = mechanic_record(ctx.db, u.id);
  auto version = ctx.req.get_header_value("X-Client-Version");
  // A client that sends no version header is treated as current. With a minimum of 0.10.0, a
  // client sending 0.2.1 is told it is stale.
  if (!version.empty() && version_older(version, ctx.app.config.min_client_version))
    record["client"] = {{"standing", "stale"},
                        {"message", "This version of Umbra Vazovodo is out of date. Update it to keep taking jobs."}};
  else
    record["client"] = {{"standing", "current"}};
  return record;
}

std::string device_label(const nlohmann::json& body) {
  std::string label = body.contains("deviceLabel") && body["deviceLabel"].is_string()
                          ? trim(body["deviceLabel"].get<std::string>())
                          : std::string();
  if (label.empty()) return "Unnamed device";
  if (label.size() > 100) label.resize(100);
  return label;
}

bool second_factor_ok(Ctx& ctx, std::int64_t user_id, const std::string& typed, bool allow_recovery) {
  // Blanks are dropped because people type codes in groups: "123 456" becomes "123456", which has
  // the six characters an authenticator code needs.
  std::string code;
  for (char c : typed)
    if (c != ' ') code += c;
  auto st = ctx.db.prepare("SELECT totp_secret, totp_last_step FROM users WHERE id = ?");
  st.args(user_id);
  // An account without a stored secret fails here, before recovery codes are looked at.
  if (!st.step() || st.null(0)) return false;
  auto key = crypto::base32_decode(st.text(0));
  // Six characters are always judged as an authenticator code when the secret decodes; a mismatch
  // is final and does not fall through to the recovery codes.
  if (key && code.size() == 6) {
    auto step = crypto::totp_match(*key, code, clock::now_ms() / 1000, st.opt_i64(1));
    if (!step) return false;
    // Keeps the matched time step, which the next call hands to totp_match as the last one used.
    ctx.db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ?").args(*step, user_id).run();
    return true;
  }
  if (!allow_recovery) return false;
  std::string lower;
  for (char c : code) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto hash = crypto::sha256_hex(lower);
  // Finding and spending the code is a single statement, so there is no gap between check and use.
  // MIN(id) limits it to one row even if a hash occurs twice, and with no match it yields NULL,
  // which equals no id, so nothing is updated and the answer is false.
  return ctx.db
             .prepare("UPDATE recovery_codes SET used_at = ? WHERE id = (SELECT MIN(id) FROM recovery_codes "
                      "WHERE user_id = ? AND code_hash = ? AND used_at IS NULL)")
             .args(clock::now_iso(), user_id, hash)
             .run() == 1;
}

bool version_older(const std::string& a, const std::string& b) {
  std::istringstream sa(a), sb(b);
  std::string pa, pb;
  // Compares three parts as numbers from the left, a missing part counting as 0. For "0.2.1" and
  // "0.10.0" the first parts tie and 2 < 10 decides; "1.2" and "1.2.0" are equal, so neither is
  // older.
  for (int i = 0; i < 3; ++i) {
    if (!std::getline(sa, pa, '.')) pa = "0";
    if (!std::getline(sb, pb, '.')) pb = "0";
    long va = std::strtol(pa.c_str(), nullptr, 10), vb = std::strtol(pb.c_str(), nullptr, 10);
    if (va != vb) return va < vb;
  }
  return false;
}

}  // namespace umbra::accounts
