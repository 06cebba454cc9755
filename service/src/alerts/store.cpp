/*
 * Holds the queries behind the alert list and the job mails. Both window queries leave out `since`
 * and take in `until`, so a client that passes the last `until` as its next `since` gets no row
 * twice. Stamps are compared as text, which works only while they share one format whose text
 * order is time order.
 */
#include "alerts/store.hpp"

#include "jobs/store.hpp"

namespace umbra::alerts::store {

// The inner join means a home base that matches no airport gives the same empty result as a user
// who is not a mechanic.
std::optional<Duty> duty(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare(
      "SELECT m.is_available, m.verification_status, m.service_radius, a.latitude, a.longitude FROM mechanics m "
      "JOIN airports a ON a.ident = m.home_base WHERE m.user_id = ?");
  st.args(mechanic_id);
  if (!st.step()) return std::nullopt;
  return Duty{st.i32(0) != 0, st.text(1), st.opt_text(2), st.real(3), st.real(4)};
}

// A job with a null `released_at` fails both comparisons, so callers may dereference that field on
// every job returned.
std::vector<jobs::Job> released(db::Conn& db, const std::string& since, const std::string& until) {
  auto q = db.prepare(jobs::store::select_jobs(
      "j.status = 'SUBMITTED' AND j.mechanic_id IS NULL AND j.on_hold = 0 AND j.released_at > ? "
      "AND j.released_at <= ? ORDER BY j.released_at, j.id"));
  q.args(since, until);
  std::vector<jobs::Job> out;
  while (q.step()) out.push_back(jobs::store::read_job(q));
  return out;
}

std::vector<Own> own(db::Conn& db, std::int64_t user_id, const std::string& since, const std::string& until,
                     int at_least) {
  // The subquery finds the stamp of row number `at_least`, and the outer query takes everything up
  // to it, ties included. With `at_least` 2 and stamps 10:00, 10:01, 10:01, 10:02, offset 1 gives
  // 10:01 and three rows return. With fewer rows than asked for, COALESCE falls back to `until`
  // and all of them return.
  auto st = db.prepare(
      "SELECT a.title, a.body, a.at, j.urgency, j.airport, j.tail, j.aircraft, j.public_id FROM alerts a "
      "JOIN jobs j ON j.id = a.job_id WHERE a.user_id = ?1 AND a.at > ?2 AND a.at <= ?3 AND a.at <= "
      "COALESCE((SELECT at FROM alerts WHERE user_id = ?1 AND at > ?2 AND at <= ?3 ORDER BY at LIMIT 1 OFFSET ?4), ?3) "
      "ORDER BY a.at, a.id");
  st.args(user_id, since, until, at_least - 1);
  std::vector<Own> out;
  while (st.step())
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7)});
  return out;
}

std::vector<MailRecipient> mail_recipients(db::Conn& db) {
  // The standing condition is joined in as SQL text, not bound, so it must remain a fixed
  // constant.
  auto st = db.prepare(
      std::string("SELECT u.id, u.email, m.home_base, m.service_radius, a.latitude, a.longitude, m.quiet_start, "
                  "m.quiet_end, m.quiet_tz FROM mechanics m JOIN users u ON u.id = m.user_id "
                  "JOIN airports a ON a.ident = m.home_base WHERE m.notify_email = 1 AND m.is_available = 1 AND ") +
      jobs::store::kInGoodStanding + " AND u.deleted_at IS NULL ORDER BY u.id");
  std::vector<MailRecipient> out;
  // Columns fill the struct by position, so the SELECT order and the field order have to change
  // together.
  while (st.step())
    out.push_back({st.i64(0), st.text(1), st.text(2), st.opt_text(3), st.real(4), st.real(5), st.opt_i64(6),
                   st.opt_i64(7), st.opt_text(8)});
  return out;
}

// `created_at` takes `now` even for a held mail; the delay is recorded in `not_before` alone.
void queue_held_mail(db::Conn& db, const std::string& to, const std::string& subject, const std::string& body,
                     const std::string& now, const std::optional<std::string>& not_before) {
  db.prepare(
        "INSERT INTO outbox (kind, to_email, subject, body, created_at, not_before) VALUES ('job alert', ?, ?, ?, ?, "
        "?)")
      .args(to, subject, body, now, not_before)
      .run();
}

}  // namespace umbra::alerts::store
