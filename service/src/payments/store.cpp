/*
 * Runs the SQL that takes a job from an open checkout to a payment that may be held, released or
 * refunded. A checkout is open while closed_at is null, and the closing statements test that in
 * their WHERE clause, so the first outcome stays. No function here begins a transaction, so a
 * caller that needs several of them to succeed together must hold one.
 */
#include "payments/store.hpp"

namespace umbra::payments::store {

void open_checkout(db::Conn& db, std::int64_t job_id, const std::string& token_hash, std::int64_t amount_cents,
                   const std::string& now, const std::string& expires_at) {
  // Must run before the insert, or it would match the new row too and close it at once.
  db.prepare("UPDATE checkouts SET closed_at = ?, outcome = 'REPLACED' WHERE job_id = ? AND closed_at IS NULL")
      .args(now, job_id)
      .run();
  db.prepare("INSERT INTO checkouts (job_id, token_hash, amount_cents, created_at, expires_at) VALUES (?, ?, ?, ?, ?)")
      .args(job_id, token_hash, amount_cents, now, expires_at)
      .run();
}

std::optional<Checkout> checkout(db::Conn& db, const std::string& token_hash) {
  // Closed and expired checkouts are returned as well, so the caller must look at both times.
  auto st = db.prepare("SELECT id, job_id, amount_cents, expires_at, closed_at FROM checkouts WHERE token_hash = ?");
  st.args(token_hash);
  if (!st.step()) return std::nullopt;
  return Checkout{st.i64(0), st.i64(1), st.i64(2), st.text(3), st.opt_text(4)};
}

bool close_checkout(db::Conn& db, std::int64_t checkout_id, const std::string& outcome, const std::string& now) {
  // ?1 is both the closing time and the expiry bound, so a checkout expiring exactly at `now` is
  // refused.
  return db.prepare(
               "UPDATE checkouts SET closed_at = ?1, outcome = ?2 WHERE id = ?3 AND closed_at IS NULL "
               "AND expires_at > ?1")
             .args(now, outcome, checkout_id)
             .run() == 1;
}

void void_checkouts(db::Conn& db, std::int64_t job_id, const std::string& now) {
  db.prepare("UPDATE checkouts SET closed_at = ?, outcome = 'VOID' WHERE job_id = ? AND closed_at IS NULL")
      .args(now, job_id)
      .run();
}

bool record_payment(db::Conn& db, std::int64_t job_id, const Split& split, const std::string& now,
                    std::optional<std::int64_t> held_for) {
  auto changed = db.prepare(
                       "UPDATE jobs SET payment_status = 'PAID', updated_at = ? WHERE id = ? "
                       "AND payment_status = 'UNPAID' AND status != 'CANCELLED'")
                     .args(now, job_id)
                     .run();
  // A repeated call finds the job PAID, changes no row and stops here, so no second payment is
  // recorded.
  if (changed != 1) return false;
  db.prepare(
        "INSERT INTO payments (job_id, amount_cents, mechanic_share_cents, platform_fee_cents, paid_at, held_for) "
        "VALUES (?, ?, ?, ?, ?, ?)")
      .args(job_id, split.amount_cents, split.mechanic_share_cents, split.platform_fee_cents, now, held_for)
      .run();
  return true;
}

void record_refund(db::Conn& db, std::int64_t job_id, const std::string& now) {
  // COALESCE keeps the first refund time when this is called again.
  db.prepare("UPDATE payments SET refunded_at = COALESCE(refunded_at, ?) WHERE job_id = ?").args(now, job_id).run();
}

bool payouts_ready(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare("SELECT payouts FROM mechanics WHERE user_id = ?");
  st.args(mechanic_id);
  return st.step() && st.text(0) == "ready";
}

int release_held(db::Conn& db, std::int64_t mechanic_id, const std::string& now) {
  // Clearing held_for means a second call matches nothing and gives 0.
  return db.prepare("UPDATE payments SET held_for = NULL, released_at = ? WHERE held_for = ?")
      .args(now, mechanic_id)
      .run();
}

}  // namespace umbra::payments::store
