/*
 * Writes and reads the incidents table for the parties of a job and for the desk. The desk's three
 * queries share one select list and one row reader, and differ only in their WHERE, order and
 * limit. The two status changes carry their precondition in the UPDATE itself, so the number of
 * changed rows tells whether the change took place.
 */
#include "incidents/store.hpp"

namespace umbra::incidents::store {

// The status is not among the inserted columns, so a new row takes the one the table gives it.
void add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t reporter_id,
         const std::string& reporter_role, const std::string& category, const std::string& description,
         const std::string& at) {
  db.prepare(
        "INSERT INTO incidents (public_id, job_id, reporter_id, reporter_role, category, description, at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .args(public_id, job_id, reporter_id, reporter_role, category, description, at)
      .run();
}

std::vector<Report> of_job(db::Conn& db, std::int64_t job_id, std::optional<std::int64_t> reporter) {
  auto st = db.prepare(
      "SELECT public_id, category, description, status, at FROM incidents "
      "WHERE job_id = ? AND (? IS NULL OR reporter_id = ?) ORDER BY id");
  // The reporter is bound twice, once for the NULL test and once for the comparison. Empty makes
  // the first test true for every row of the job; with 7, only rows whose reporter_id is 7 remain.
  st.args(job_id, reporter, reporter);
  std::vector<Report> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
  return out;
}

namespace {

// A deleted account keeps a placeholder address and name; the desk is told the reporter is gone instead.
constexpr const char* kDeskSelect =
    "SELECT i.id, i.public_id, j.public_id, j.tail, j.airport, i.category, i.status, i.description, i.at, "
    "i.reporter_role, CASE WHEN u.deleted_at IS NULL THEN u.full_name END, "
    "CASE WHEN u.deleted_at IS NULL THEN u.email END, i.resolved_at, i.resolution_note "
    "FROM incidents i JOIN jobs j ON j.id = i.job_id JOIN users u ON u.id = i.reporter_id ";

// Reads by position, so the numbers here, the columns of kDeskSelect and the fields of DeskReport
// must change together. Columns 10 to 12 may be null: name and email for a deleted account,
// resolved_at until the report is closed.
std::vector<DeskReport> read(db::Stmt& st) {
  std::vector<DeskReport> out;
  while (st.step())
    out.push_back({st.i64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7),
                   st.text(8), st.text(9), st.opt_text(10), st.opt_text(11), st.opt_text(12), st.text(13)});
  return out;
}

}  // namespace

std::vector<DeskReport> open_reports(db::Conn& db, int limit) {
  auto st =
      db.prepare(std::string(kDeskSelect) + "WHERE i.status IN ('OPEN', 'ACKNOWLEDGED') ORDER BY i.at, i.id LIMIT ?");
  // With a limit of 50 this asks for 51 rows; the caller must drop the extra one before showing
  // the list. The id settles the order of reports with the same time.
  st.args(limit + 1);
  return read(st);
}

std::vector<DeskReport> closed_reports(db::Conn& db, int limit) {
  auto st =
      db.prepare(std::string(kDeskSelect) + "WHERE i.status = 'CLOSED' ORDER BY i.resolved_at DESC, i.id DESC LIMIT ?");
  // Fetches one row over the limit, as open_reports does.
  st.args(limit + 1);
  return read(st);
}

std::optional<DeskReport> find(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(std::string(kDeskSelect) + "WHERE i.public_id = ?");
  st.args(public_id);
  auto rows = read(st);
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// The status test sits in the UPDATE, so of two acknowledgements of the same report the second
// changes no row, returns false and leaves the first time and note alone.
bool acknowledge(db::Conn& db, std::int64_t id, const std::string& note, const std::string& now) {
  return db.prepare(
               "UPDATE incidents SET status = 'ACKNOWLEDGED', acknowledged_at = ?, resolution_note = ? "
               "WHERE id = ? AND status = 'OPEN'")
             .args(now, note, id)
             .run() == 1;
}

// Accepts an open report as well as an acknowledged one. The note goes into the same column
// acknowledge writes, so it replaces the earlier note, while acknowledged_at stays as it was.
bool close(db::Conn& db, std::int64_t id, const std::string& note, std::int64_t by, const std::string& now) {
  return db.prepare(
               "UPDATE incidents SET status = 'CLOSED', resolved_at = ?, resolved_by = ?, resolution_note = ? "
               "WHERE id = ? AND status <> 'CLOSED'")
             .args(now, by, note, id)
             .run() == 1;
}

}  // namespace umbra::incidents::store
