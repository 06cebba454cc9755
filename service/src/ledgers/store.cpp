/*
 * Turns a scope into SQL and reads the matching jobs in two passes: first the jobs with their
 * current record and payment, then the directives of those records. Both queries take their filter
 * from the same `conditions` text, so they must share the aliases `j` and `r` and the parameters
 * `?1` and `?3`; `?2` is the first query's row limit. Rows are decoded by column position, so the
 * SELECT list, the offsets and `read_book` have to change together.
 */
#include "ledgers/store.hpp"

#include <map>

namespace umbra::ledgers {

namespace {

// The scope as SQL conditions over jobs `j` and their current record `r`; `?1` is the user.
std::string conditions(const Scope& scope) {
  // The bare `1` matches every row and gives the ` AND` parts below something to attach to.
  std::string where = scope.which == Which::ClosedOut ? "r.id IS NOT NULL" : "1";
  if (scope.side == Side::Operator) where += " AND j.operator_id = ?1";
  if (scope.side == Side::Mechanic) where += " AND r.mechanic_id = ?1";
  // MIN covers superseded records too, so a later correction cannot move a job into a newer
  // window.
  if (scope.closed_since) where += " AND (SELECT MIN(f.signed_off_at) FROM records f WHERE f.job_id = j.id) >= ?3";
  return where;
}

std::string order(const Scope& scope) {
  return scope.which == Which::ClosedOut ? " ORDER BY closed_out_at DESC, j.id DESC"
                                         : " ORDER BY j.posted_at DESC, j.id DESC";
}

// Where the current record's columns start, and the rest of the payment after them.
constexpr int kRecordAt = 15;
// 15 + 21 = 36: `record_columns` must yield exactly 21 columns, or the payment fields are read
// from the wrong positions.
constexpr int kPaymentAt = kRecordAt + 21;

JobBook read_book(const db::Stmt& st) {
  JobBook b;
  b.job_id = st.i64(0);
  b.job_public_id = st.text(1);
  b.tail = st.text(2);
  b.airport = st.text(3);
  b.make_model = st.text(4);
  b.operator_id = st.i64(5);
  b.operator_name = st.text(6);
  b.mechanic_id = st.opt_i64(7);
  b.mechanic_name = st.text(8);
  b.status = jobs::kStatusNames.parse(st.text(9)).value_or(jobs::JobStatus::Submitted);
  b.payment_status = jobs::kPaymentNames.parse(st.text(10)).value_or(jobs::PaymentStatus::Unpaid);
  b.budget_cents = st.opt_i64(11);
  b.posted_at = st.text(12);
  b.closed_out_at = st.opt_text(13);
  // The amount doubles as the presence mark: the LEFT JOIN leaves it NULL when the job has no
  // payment.
  if (!st.null(14))
    b.payment = Payment{st.i64(14),
                        st.i64(kPaymentAt),
                        st.i64(kPaymentAt + 1),
                        st.text(kPaymentAt + 2),
                        st.opt_text(kPaymentAt + 3),
                        st.opt_i64(kPaymentAt + 4),
                        st.opt_text(kPaymentAt + 5)};
  if (!st.null(kRecordAt)) b.record = records::store::read_record(st, kRecordAt);
  return b;
}

}  // namespace

Reading read(db::Conn& db, const Scope& scope) {
  // Columns 0–13 the job, 14 the payment's amount, 15–35 the current record, 36–41 the rest of the payment.
  auto sql =
      "SELECT j.id, j.public_id, j.tail, j.airport, j.aircraft, j.operator_id, "
      "COALESCE(NULLIF(j.operator_name, ''), o.full_name), j.mechanic_id, COALESCE(m.full_name, r.approver_name, ''), "
      "j.status, j.payment_status, j.budget_cents, j.posted_at, "
      "(SELECT MIN(f.signed_off_at) FROM records f WHERE f.job_id = j.id) AS closed_out_at, p.amount_cents, " +
      records::store::record_columns("r") +
      ", p.mechanic_share_cents, p.platform_fee_cents, p.paid_at, p.refunded_at, p.held_for, p.released_at "
      "FROM jobs j JOIN users o ON o.id = j.operator_id LEFT JOIN users m ON m.id = j.mechanic_id "
      "LEFT JOIN records r ON r.job_id = j.id AND r.superseded_by_id IS NULL "
      "LEFT JOIN payments p ON p.job_id = j.id WHERE " +
      conditions(scope) + order(scope) + " LIMIT ?2";
  auto st = db.prepare(sql);
  // One row beyond the limit is requested, so with a limit of 500 a 501st row proves there are
  // more; it sets `truncated` and is not stored.
  st.bind(1, scope.user_id).bind(2, static_cast<std::int64_t>(scope.limit) + 1);
  if (scope.closed_since) st.bind(3, *scope.closed_since);
  Reading out;
  // Record id to position in `out.jobs`; positions stay valid when the vector grows, pointers
  // would not.
  std::map<std::int64_t, size_t> by_record;
  while (st.step()) {
    if (out.jobs.size() == scope.limit) {
      out.truncated = true;
      break;
    }
    out.jobs.push_back(read_book(st));
    if (out.jobs.back().record) by_record[out.jobs.back().record->id] = out.jobs.size() - 1;
  }
  if (by_record.empty()) return out;
  // The directives of the current records read, in the order they were filed.
  auto dirs =
      db.prepare("SELECT d.record_id, " + records::store::directive_columns("d") +
                 " FROM record_directives d JOIN records r ON r.id = d.record_id AND r.superseded_by_id IS NULL "
                 "JOIN jobs j ON j.id = r.job_id WHERE " +
                 conditions(scope) + " ORDER BY d.id");
  // For `Everyone` the text has no `?1`, and without `closed_since` no parameter at all, so
  // binding here would fail.
  if (scope.side != Side::Everyone) dirs.bind(1, scope.user_id);
  if (scope.closed_since) dirs.bind(3, *scope.closed_since);
  // This query has no limit, so directives of jobs cut off above also arrive; the lookup drops
  // them.
  while (dirs.step())
    if (auto at = by_record.find(dirs.i64(0)); at != by_record.end())
      out.jobs[at->second].record->directives.push_back(records::store::read_directive(dirs, 1));
  return out;
}

}  // namespace umbra::ledgers
