/*
 * Appends account events to security_events and reads them back newest first, by id rather than by
 * time. A Type is turned into its stored text through one table of names, and label uses the same
 * table to turn stored text into words. Events of a refused request take their own path, where the
 * request's transaction is dropped before the insert. The demo history is written with plain
 * inserts, because record stamps the current time and the demo needs past ones.
 */
#include "security_log/security_log.hpp"

#include <array>
#include <utility>

#include "core/clock.hpp"

namespace umbra::security_log {

namespace {

struct Name {
  Type type;
  const char* value;
  const char* words;
};

// The middle column is what the table stores, and last_sign_in also spells SIGNED_IN out in its
// query. If a value changes here, rows already stored no longer match and label shows them raw.
constexpr std::array<Name, 11> kNames{{
    {Type::SignedIn, "SIGNED_IN", "Signed in"},
    {Type::SignInFailed, "SIGN_IN_FAILED", "Sign-in failed"},
    {Type::LockedOut, "LOCKED_OUT", "Locked out"},
    {Type::TwoStepOn, "TWO_STEP_ON", "Two-step sign-in turned on"},
    {Type::TwoStepOff, "TWO_STEP_OFF", "Two-step sign-in turned off"},
    {Type::RecoveryCodesReplaced, "RECOVERY_CODES_REPLACED", "New recovery codes"},
    {Type::ResetLinkSent, "RESET_LINK_SENT", "Reset link emailed"},
    {Type::PasswordReset, "PASSWORD_RESET", "Password reset"},
    {Type::LockoutCleared, "LOCKOUT_CLEARED", "Lockout cleared"},
    {Type::SignedOutEverywhere, "SIGNED_OUT_EVERYWHERE", "Signed out everywhere"},
    {Type::TwoStepRemoved, "TWO_STEP_REMOVED", "Two-step sign-in removed"},
}};

const char* value_of(Type type) {
  for (const auto& n : kNames)
    if (n.type == type) return n.value;
  return "UNKNOWN";
}

}  // namespace

std::string label(std::string_view type) {
  for (const auto& n : kNames)
    if (type == n.value) return n.words;
  return std::string(type);
}

void record(db::Conn& db, const Event& e) {
  db.prepare("INSERT INTO security_events (user_id, type, detail, ip, actor_id, created_at) VALUES (?, ?, ?, ?, ?, ?)")
      .args(e.user_id, value_of(e.type), e.detail, e.ip, e.actor_id, clock::now_iso())
      .run();
}

std::optional<std::string> ip_of(const Ctx& ctx) {
  if (ctx.req.remote_addr.empty()) return std::nullopt;
  return ctx.req.remote_addr;
}

void record_refused(Ctx& ctx, const Event& event) {
  ctx.tx.reset();
  record(ctx.db, event);
}

std::vector<Row> recent(db::Conn& db, std::int64_t user_id, int limit) {
  auto st = db.prepare(
      "SELECT id, created_at, type, detail, ip FROM security_events WHERE user_id = ? ORDER BY id DESC LIMIT ?");
  st.args(user_id, limit + 1);
  std::vector<Row> out;
  while (st.step()) out.push_back({st.i64(0), st.text(1), st.text(2), st.text(3), st.opt_text(4)});
  return out;
}

std::optional<std::string> last_sign_in(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT created_at FROM security_events WHERE user_id = ? AND type = 'SIGNED_IN' ORDER BY id DESC LIMIT 1");
  st.args(user_id);
  if (!st.step()) return std::nullopt;
  return st.text(0);
}

int sweep(db::Conn& db) {
  // Stamps are compared as text, which follows time order as long as they share the year-first
  // layout of this pattern.
  return db
      .prepare(
          "DELETE FROM security_events WHERE created_at < strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 year', '-1 day')")
      .run();
}

Status seed_demo(db::Conn& db) {
  auto any = db.prepare("SELECT COUNT(*) FROM security_events");
  // Any event at all, demo or real, ends the seeding here.
  if (any.step() && any.i64(0) > 0) return Status::done();
  auto now = clock::now_ms();
  auto add = [&](std::int64_t user, const char* type, const std::string& detail, std::int64_t minutes_ago) {
    db.prepare("INSERT INTO security_events (user_id, type, detail, ip, created_at) VALUES (?, ?, ?, ?, ?)")
        .args(user, type, detail, "127.0.0.1", clock::iso(now - minutes_ago * clock::kMinute))
        .run();
  };
  auto id_of = [&](const char* email) -> std::optional<std::int64_t> {
    auto st = db.prepare("SELECT id FROM users WHERE email = ?");
    st.args(email);
    if (!st.step()) return std::nullopt;
    return st.i64(0);
  };
  if (auto op = id_of("operator@demo.test")) add(*op, "SIGNED_IN", "Umbra Vazovodo on Windows", 180);
  auto locked = id_of("locked@demo.test");
  // A store without this account keeps whatever was added so far and still counts as done.
  if (!locked) return Status::done();
  add(*locked, "SIGNED_IN", "Umbra Vazovodo on Windows", std::int64_t{3} * 24 * 60);
  // Ten failures at 12, 11 and so on down to 3 minutes ago, the last at the same moment as the
  // lockout. They go in oldest first because readers sort by id.
  for (int i = 0; i < 10; ++i) add(*locked, "SIGN_IN_FAILED", "wrong password", 12 - i);
  add(*locked, "LOCKED_OUT", "15 minutes, after too many wrong passwords", 3);
  // Locked three minutes ago, for the usual fifteen.
  db.prepare("UPDATE users SET failed_logins = 10, locked_until = ? WHERE id = ?")
      .args(clock::iso(now + 12 * clock::kMinute), *locked)
      .run();
  return Status::done();
}

}  // namespace umbra::security_log
