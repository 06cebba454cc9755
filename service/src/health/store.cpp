/*
 * Reads and writes the rows the configuration page is decided from. `record_run` keeps one row per
 * step and `last_run` reads it back, while `builds` and `work` count what sessions, payments and
 * other tables already hold. Times are ISO text compared as strings, so `since` must have the same
 * layout as the stored values.
 */
#include "health/store.hpp"

namespace umbra::health::store {

std::optional<Run> last_run(db::Conn& db, const std::string& key) {
  auto st = db.prepare("SELECT ok, message, at, last_ok_at FROM service_runs WHERE key = ?");
  st.args(key);
  if (!st.step()) return std::nullopt;
  return Run{st.i32(0) != 0, st.text(1), st.text(2), st.opt_text(3)};
}

// Inserts the step's first run and overwrites it afterwards. `last_ok_at` is set only by a run
// that went well, and COALESCE keeps the earlier value otherwise: ok at 09:00, then failed at
// 10:00, leaves `at` 10:00 and `last_ok_at` 09:00.
void record_run(db::Conn& db, const std::string& key, bool ok, const std::string& message, const std::string& now) {
  db.prepare(
        "INSERT INTO service_runs (key, ok, message, at, last_ok_at) VALUES (?1, ?2, ?3, ?4, CASE WHEN ?2 THEN ?4 END) "
        "ON CONFLICT (key) DO UPDATE SET ok = excluded.ok, message = excluded.message, at = excluded.at, "
        "last_ok_at = COALESCE(excluded.last_ok_at, service_runs.last_ok_at)")
      .args(key, ok, message, now)
      .run();
}

std::vector<BuildRow> builds(db::Conn& db, const std::string& since) {
  // GROUP BY puts missing values together, so sessions that named no platform or version form a
  // group of their own. The count is of session rows.
  auto st = db.prepare(
      "SELECT client_platform, client_version, COUNT(*) FROM sessions WHERE last_seen_at >= ? "
      "GROUP BY client_platform, client_version");
  st.args(since);
  std::vector<BuildRow> out;
  while (st.step()) out.push_back({st.opt_text(0), st.opt_text(1), st.i64(2)});
  return out;
}

Work work(db::Conn& db, const std::string& since) {
  Work w;
  auto payments = db.prepare("SELECT COUNT(*), MAX(paid_at) FROM payments WHERE paid_at >= ?");
  payments.args(since);
  if (payments.step()) {
    w.payments_since = payments.i64(0);
    w.last_payment_at = payments.opt_text(1);
  }
  // Asked again without the window, so the last payment is still reported when it is older than
  // `since` and the count is 0.
  auto last_paid = db.prepare("SELECT MAX(paid_at) FROM payments");
  if (last_paid.step()) w.last_payment_at = last_paid.opt_text(0);
  auto photos = db.prepare("SELECT COUNT(*), MAX(confirmed_at) FROM photos WHERE state = 'CONFIRMED'");
  if (photos.step()) {
    w.photos = photos.i64(0);
    w.last_photo_at = photos.opt_text(1);
  }
  // Each comparison yields 1 or 0, so SUM counts the matches. Over an empty table SUM gives NULL,
  // which COALESCE turns into 0.
  auto mechanics = db.prepare(
      "SELECT COALESCE(SUM(payouts = 'ready'), 0), COALESCE(SUM(id_verification = 'VERIFIED'), 0) FROM mechanics");
  if (mechanics.step()) {
    w.payouts_ready = mechanics.i64(0);
    w.ids_verified = mechanics.i64(1);
  }
  // A proof not yet used has no `used_at`, and NULL fails the comparison, so it is left out.
  auto proofs = db.prepare("SELECT COUNT(*) FROM human_proofs WHERE used_at >= ?");
  proofs.args(since);
  if (proofs.step()) w.proofs_used_since = proofs.i64(0);
  auto airports = db.prepare("SELECT COUNT(*) FROM airports");
  if (airports.step()) w.airports = airports.i64(0);
  return w;
}

}  // namespace umbra::health::store
