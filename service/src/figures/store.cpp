/*
 * Reads the counts and sums behind the owner's figures with plain aggregate queries. One function
 * covers a window, choosing rows by the time that suits each figure, and the other describes the
 * present and takes no window. The caller runs them inside one read transaction so that their
 * figures agree. Window bounds are compared as text and must be in the stored timestamp format.
 */
#include "figures/store.hpp"

namespace umbra::figures::store {

namespace {

// Meant for aggregate queries such as COUNT(*), which return a row even over an empty table; the
// result of step is not checked.
std::int64_t count(db::Conn& db, const char* sql) {
  auto st = db.prepare(sql);
  st.step();
  return st.i64(0);
}

}  // namespace

Activity activity(db::Conn& db, const std::string& from, const std::string& to) {
  Activity a;
  // The window selects by posting time, so a job posted in it counts as accepted or cancelled even
  // if that happened later. SUM over no rows is NULL, hence the COALESCE.
  auto posted = db.prepare(
      "SELECT COUNT(*), COUNT(matched_at), COALESCE(SUM(status = 'CANCELLED'), 0) FROM jobs "
      "WHERE posted_at >= ?1 AND posted_at < ?2");
  posted.args(from, to);
  if (posted.step()) {
    a.posted = posted.i64(0);
    a.accepted = posted.i64(1);
    a.cancelled = posted.i64(2);
  }
  // julianday differences are in days, and 1440 minutes make a day: a wait of 0.25 days gives 360.
  auto waits = db.prepare(
      "SELECT (julianday(matched_at) - julianday(posted_at)) * 1440.0 FROM jobs "
      "WHERE posted_at >= ?1 AND posted_at < ?2 AND matched_at IS NOT NULL");
  waits.args(from, to);
  while (waits.step()) a.minutes_to_accept.push_back(waits.real(0));

  // Operators with 1, 1 and 3 postings give 3 who posted and 1 repeat.
  auto operators = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(n >= 2), 0) FROM (SELECT COUNT(*) AS n FROM jobs "
      "WHERE posted_at >= ?1 AND posted_at < ?2 GROUP BY operator_id)");
  operators.args(from, to);
  if (operators.step()) {
    a.operators_who_posted = operators.i64(0);
    a.repeat_operators = operators.i64(1);
  }
  auto active = db.prepare(
      "SELECT COUNT(DISTINCT mechanic_id) FROM jobs WHERE matched_at >= ?1 AND matched_at < ?2 "
      "AND mechanic_id IS NOT NULL");
  active.args(from, to);
  if (active.step()) a.mechanics_active = active.i64(0);

  // Refunded payments stay in the count but leave the sums, so payments equals refunded plus
  // paid_jobs.
  auto paid = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(refunded_at IS NOT NULL), 0), COALESCE(SUM(refunded_at IS NULL), 0), "
      "COALESCE(SUM(CASE WHEN refunded_at IS NULL THEN amount_cents END), 0), "
      "COALESCE(SUM(CASE WHEN refunded_at IS NULL THEN platform_fee_cents END), 0) "
      "FROM payments WHERE paid_at >= ?1 AND paid_at < ?2");
  paid.args(from, to);
  if (paid.step()) {
    a.payments = paid.i64(0);
    a.refunded = paid.i64(1);
    a.paid_jobs = paid.i64(2);
    a.gmv_cents = paid.i64(3);
    a.fee_cents = paid.i64(4);
  }
  auto reviews = db.prepare("SELECT COUNT(*), AVG(rating) FROM reviews WHERE at >= ?1 AND at < ?2");
  reviews.args(from, to);
  if (reviews.step()) {
    a.reviews = reviews.i64(0);
    // AVG over no reviews is NULL, which stays missing here instead of becoming a rating of 0.
    a.average_rating = reviews.opt_real(1);
  }
  return a;
}

Standing standing(db::Conn& db) {
  Standing s;
  auto open =
      db.prepare("SELECT COUNT(*), MIN(posted_at) FROM jobs WHERE status = 'SUBMITTED' AND mechanic_id IS NULL");
  if (open.step()) {
    s.open_now = open.i64(0);
    // MIN over no open jobs is NULL, so the time is absent when nothing waits.
    s.oldest_open_posted_at = open.opt_text(1);
  }
  s.operators = count(db, "SELECT COUNT(*) FROM users WHERE role = 'OPERATOR' AND deleted_at IS NULL");
  auto mechanics = db.prepare(
      "SELECT COUNT(*), COALESCE(SUM(m.verification_status = 'VERIFIED'), 0), "
      "COALESCE(SUM(m.suspended_at IS NOT NULL), 0) FROM mechanics m JOIN users u ON u.id = m.user_id "
      "WHERE u.deleted_at IS NULL");
  if (mechanics.step()) {
    s.mechanics = mechanics.i64(0);
    s.mechanics_verified = mechanics.i64(1);
    s.suspended_mechanics = mechanics.i64(2);
  }
  s.frozen_jobs = count(db, "SELECT COUNT(*) FROM jobs WHERE on_hold = 1");
  return s;
}

}  // namespace umbra::figures::store
