/*
 * Runs the desk's SQL against SQLite and turns rows into plain structs, reading columns by
 * position, so a changed SELECT list must be matched in the code that reads it. The functions open
 * no transaction themselves: a write joins whatever transaction the caller has open, and the
 * caller supplies the time. Permissions and state checks are also the caller's, since the updates
 * match on the job's id alone. Paged reads fetch one row beyond the limit to show that more exist,
 * while the plain lists stop at the limit.
 */
#include "desk/store.hpp"

#include "desk/roster_store.hpp"
#include "jobs/store.hpp"

namespace umbra::desk::store {

void audit(db::Conn& db, const AuditEntry& e, const std::string& now) {
  db.prepare(
        "INSERT INTO audit (admin_id, label, high_impact, summary, target_type, target_id, target_label, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .args(e.admin_id, e.label, e.high_impact, e.summary, e.target_type, e.target_id, e.target_label, now)
      .run();
}

// Every filter is optional: an empty one is bound as NULL and switches its condition off. `before`
// is an exclusive id cursor, so passing the id of the last row shown continues with older rows.
// With a limit of 20 up to 21 rows come back, and the caller trims the extra one.
std::vector<AuditRow> audit_rows(db::Conn& db, const std::optional<std::string>& type,
                                 const std::optional<std::string>& target, std::optional<std::int64_t> before,
                                 int limit) {
  auto st = db.prepare(
      "SELECT a.id, a.label, a.high_impact, a.created_at, a.summary, u.full_name, u.email, a.target_type, "
      "a.target_id, a.target_label FROM audit a JOIN users u ON u.id = a.admin_id "
      "WHERE (?1 IS NULL OR a.target_type = ?1) AND (?2 IS NULL OR a.target_id = ?2) AND (?3 IS NULL OR a.id < ?3) "
      "ORDER BY a.id DESC LIMIT ?4");
  st.args(type, target, before, limit + 1);
  std::vector<AuditRow> out;
  while (st.step())
    out.push_back({st.i64(0), st.text(1), st.i32(2) != 0, st.text(3), st.text(4), st.text(5), st.text(6), st.text(7),
                   st.text(8), st.opt_text(9)});
  return out;
}

namespace {
// Shared by counts and queue, which both force the jobs_active_posted index. SQLite refuses to
// prepare a statement whose INDEXED BY index cannot be used, so this list and the partial index's
// condition must change together. It needs the jobs table under the alias `j`.
constexpr const char* kActive = "j.status IN ('SUBMITTED', 'MATCHED', 'EN_ROUTE', 'IN_PROGRESS')";

// Takes no arguments to bind, so it suits only SQL built from constants. No row reads as 0.
std::int64_t scalar(db::Conn& db, const std::string& sql) {
  auto st = db.prepare(sql);
  return st.step() ? st.i64(0) : 0;
}
}  // namespace

// COUNT(j.mechanic_id) skips NULLs, so the subtraction leaves the active jobs without a mechanic:
// 12 active with 9 assigned gives 3.
Counts counts(db::Conn& db) {
  auto st = db.prepare(
      std::string("SELECT COUNT(*), COUNT(*) - COUNT(j.mechanic_id) FROM jobs j INDEXED BY jobs_active_posted "
                  "WHERE ") +
      kActive);
  // An aggregate without GROUP BY yields one row even over no jobs, so the result needs no test.
  st.step();
  Counts c{st.i64(0), st.i64(1), 0, 0};
  // The roster's waiting tab: a suspended mechanic is not waiting on a decision.
  c.pending_mechanics = scalar(db, std::string("SELECT COUNT(*) FROM mechanics m JOIN users u ON u.id = m.user_id "
                                               "WHERE u.deleted_at IS NULL AND ") +
                                       tab_condition(Tab::Pending));
  c.open_reports = scalar(db, "SELECT COUNT(*) FROM incidents WHERE status != 'CLOSED'");
  return c;
}

Owed owed(db::Conn& db, int limit) {
  // The count and the total are aggregates over every unsettled fee, taken in the same statement
  // (window functions run before the LIMIT), so they and the rows are one reading.
  auto st = db.prepare(
      "SELECT public_id, tail, airport, contact_name, COALESCE(cancelled_at, updated_at), cancel_fee_cents, "
      "COUNT(*) OVER (), SUM(cancel_fee_cents) OVER () FROM jobs "
      "WHERE status = 'CANCELLED' AND cancel_fee_cents > 0 AND fee_settled = 0 "
      "ORDER BY COALESCE(cancelled_at, updated_at) DESC, id DESC LIMIT ?");
  st.args(limit);
  Owed out;
  while (st.step()) {
    out.rows.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.i64(5)});
    // Each row repeats the same two aggregates, so overwriting them is harmless. Three fees of
    // 5000 cents with a limit of 2 give two rows, a count of 3 and a total of 15000. With no rows
    // the defaults of Owed stand.
    out.count = st.i64(6);
    out.total_cents = st.i64(7);
  }
  return out;
}

// Pages by the pair of posting time and id, not by offset, so jobs posted meanwhile do not shift
// the next page. The id separates jobs posted at the same time, which would otherwise be skipped
// or repeated at a page edge.
QueuePage queue(db::Conn& db, const std::optional<std::pair<std::string, std::int64_t>>& after, int limit) {
  // The WHERE repeats the partial index's condition so that the page is read straight off it,
  // newest first, instead of sorting every open job for twelve rows.
  auto st = db.prepare(
      std::string("SELECT j.public_id, j.tail, j.airport, j.urgency, j.issue, j.aircraft, j.posted_at, j.status, "
                  "j.released_at IS NULL, j.on_hold, u.full_name, a.latitude, a.longitude, j.id "
                  "FROM jobs j INDEXED BY jobs_active_posted JOIN airports a ON a.ident = j.airport "
                  "LEFT JOIN users u ON u.id = j.mechanic_id WHERE ") +
      kActive +
      " AND (?1 IS NULL OR j.posted_at < ?1 OR (j.posted_at = ?1 AND j.id < ?2)) "
      "ORDER BY j.posted_at DESC, j.id DESC LIMIT ?3");
  // Without a cursor ?1 is NULL and the whole condition holds, so the 0 bound as the id has no
  // effect.
  st.args(after ? std::optional(after->first) : std::nullopt, after ? after->second : 0, limit + 1);
  QueuePage page;
  while (st.step()) {
    page.rows.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7),
                         st.i32(8) != 0, st.i32(9) != 0, st.opt_text(10), st.real(11), st.real(12)});
    // Kept in step with `rows`, index for index, so the caller can build the next cursor from the
    // last row it shows.
    page.ids.push_back(st.i64(13));
  }
  return page;
}

// The join on airports leaves out a mechanic whose home base matches no airport, as there is no
// position to measure from. A missing radius is passed on as empty.
std::vector<Reach> reach(db::Conn& db) {
  auto st =
      db.prepare(std::string("SELECT a.latitude, a.longitude, m.service_radius FROM mechanics m JOIN users u ON u.id = "
                             "m.user_id JOIN airports a ON a.ident = m.home_base WHERE m.is_available = 1 AND ") +
                 jobs::store::kInGoodStanding + " AND u.deleted_at IS NULL");
  std::vector<Reach> out;
  while (st.step()) out.push_back({st.real(0), st.real(1), st.opt_text(2)});
  return out;
}

std::vector<Found> find(db::Conn& db, const std::string& text, int limit) {
  // LIKE's wildcards in the text are taken literally.
  std::string pattern;
  // "N_1" becomes "N\_1", so the underscore matches only itself.
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  auto st = db.prepare(
      "SELECT j.public_id, j.tail, j.airport, j.aircraft, j.posted_at, j.status, j.payment_status, u.full_name "
      "FROM jobs j LEFT JOIN users u ON u.id = j.mechanic_id "
      "WHERE j.tail LIKE '%' || ?1 || '%' ESCAPE '\\' OR j.airport = upper(?2) "
      "OR (u.full_name = ?2 COLLATE NOCASE AND j.status IN ('MATCHED', 'EN_ROUTE', 'IN_PROGRESS')) "
      "ORDER BY j.posted_at DESC LIMIT ?3");
  // The escaped pattern serves only the LIKE on the tail. The airport and mechanic name are
  // compared for equality and need the text as typed. A name finds only jobs in the three listed
  // statuses.
  st.args(pattern, text, limit);
  std::vector<Found> out;
  while (st.step())
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.opt_text(7)});
  return out;
}

// Messages and reports are counted in subqueries; joining both tables would multiply their rows
// and inflate the counts. An unknown job gives a default DeskParts, not an error.
DeskParts parts(db::Conn& db, std::int64_t job_id) {
  auto st = db.prepare(
      "SELECT j.hold_at, j.hold_reason, j.cancel_fee_cents, j.fee_settled, "
      "(SELECT COUNT(*) FROM messages m WHERE m.job_id = j.id), u.full_name, u.phone, "
      "(SELECT COUNT(*) FROM incidents i WHERE i.job_id = j.id) "
      "FROM jobs j LEFT JOIN users u ON u.id = j.mechanic_id WHERE j.id = ?");
  st.args(job_id);
  DeskParts p;
  if (!st.step()) return p;
  p.hold_at = st.opt_text(0);
  p.hold_reason = st.text(1);
  p.cancel_fee_cents = st.i64(2);
  p.fee_settled = st.i32(3) != 0;
  p.messages = st.i64(4);
  p.mechanic_name = st.opt_text(5);
  p.mechanic_phone = st.opt_text(6);
  p.reports = st.i64(7);
  return p;
}

namespace {
// Ends inside the WHERE with a trailing space, so a caller can append either "AND ..." or "ORDER
// BY ...". read_candidate depends on this column order.
constexpr const char* kCandidate =
    "SELECT u.id, u.public_id, u.full_name, COALESCE(u.phone, ''), m.home_base, m.ratings FROM mechanics m "
    "JOIN users u ON u.id = m.user_id WHERE m.verification_status = 'VERIFIED' AND u.deleted_at IS NULL ";

Candidate read_candidate(db::Stmt& st) {
  return {st.i64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
}
}  // namespace

std::vector<Candidate> candidates(db::Conn& db, int limit) {
  auto st = db.prepare(std::string(kCandidate) + "ORDER BY u.full_name COLLATE NOCASE, u.id LIMIT ?");
  st.args(limit);
  std::vector<Candidate> out;
  while (st.step()) out.push_back(read_candidate(st));
  return out;
}

// Repeats the condition of kCandidate, so the total can be set against a list that candidates cut
// at its limit.
std::int64_t verified_total(db::Conn& db) {
  return scalar(db,
                "SELECT COUNT(*) FROM mechanics m JOIN users u ON u.id = m.user_id "
                "WHERE m.verification_status = 'VERIFIED' AND u.deleted_at IS NULL");
}

// Empty for an unknown id and equally for a mechanic who is deleted or not VERIFIED.
std::optional<Candidate> verified_mechanic(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(std::string(kCandidate) + "AND u.public_id = ?");
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  return read_candidate(st);
}

// The arguments are bound in the order of the SET list, not of the parameters. Freezing a job
// already on hold replaces its message, reason and hold time.
void freeze(db::Conn& db, std::int64_t job_id, const std::string& reason, const std::string& message,
            const std::string& now) {
  db.prepare(
        "UPDATE jobs SET on_hold = 1, on_hold_message = ?, hold_at = ?, hold_reason = ?, updated_at = ? WHERE id = ?")
      .args(message, now, reason, now, job_id)
      .run();
}

// Clears everything freeze set. The reason goes back to an empty string, not NULL, matching parts,
// which reads it as plain text.
void release(db::Conn& db, std::int64_t job_id, const std::string& now) {
  db.prepare(
        "UPDATE jobs SET on_hold = 0, on_hold_message = NULL, hold_at = NULL, hold_reason = '', updated_at = ? "
        "WHERE id = ?")
      .args(now, job_id)
      .run();
}

void set_payment(db::Conn& db, std::int64_t job_id, const std::string& payment_status, const std::string& now) {
  db.prepare("UPDATE jobs SET payment_status = ?, updated_at = ? WHERE id = ?").args(payment_status, now, job_id).run();
}

// Sets only the time, not the status. owed sorts by this time and falls back on `updated_at` where
// it is NULL.
void mark_cancelled(db::Conn& db, std::int64_t job_id, const std::string& now) {
  db.prepare("UPDATE jobs SET cancelled_at = ? WHERE id = ?").args(now, job_id).run();
}

// Three separate reads, each of which may find nothing and then leaves its fields at their
// defaults. Only a checkout with no closing time counts as open.
Money money(db::Conn& db, std::int64_t job_id) {
  Money m;
  auto pay = db.prepare("SELECT mechanic_share_cents FROM payments WHERE job_id = ?");
  pay.args(job_id);
  if (pay.step()) m.mechanic_share_cents = pay.i64(0);
  auto open = db.prepare("SELECT 1 FROM checkouts WHERE job_id = ? AND closed_at IS NULL");
  open.args(job_id);
  m.open_checkout = open.step();
  // Superseded records are passed over; among the rest the latest sign-off wins, with the higher
  // id deciding a tie.
  auto rec = db.prepare(
      "SELECT signed_off_at, total_cents FROM records WHERE job_id = ? AND superseded_by_id IS NULL "
      "ORDER BY signed_off_at DESC, id DESC LIMIT 1");
  rec.args(job_id);
  if (rec.step()) {
    m.signed_off_at = rec.text(0);
    m.record_total_cents = rec.opt_i64(1);
  }
  return m;
}

}  // namespace umbra::desk::store
