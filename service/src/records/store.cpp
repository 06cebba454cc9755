/*
 * Writes completion records with their directives and reads them back, keeping corrections as a
 * chain of rows. A correction is a new row pointing back at the old one, and the old row receives
 * a forward pointer once; its signed content is not touched. Reads go through paired helpers, one
 * naming the columns and one reading them by position, so both halves of a pair must change
 * together. The functions open no transaction themselves, and add runs several statements, so
 * callers should hold one around it.
 */
#include "records/store.hpp"

namespace umbra::records::store {

// Inserts the row, then links the superseded record, then stores the directives under the new id.
// The insert leaves out id, which is read back afterwards, and superseded_by_id, which stays unset
// until a later correction fills it.
std::optional<std::int64_t> add(db::Conn& db, const Record& r) {
  db.prepare(
        "INSERT INTO records (public_id, job_id, mechanic_id, summary, inspection_type, aircraft_time_in_service, "
        "work_completed_at, signed_off_at, performed_by_name, hours_labor, parts_used, labour_cents, parts_cents, "
        "total_cents, approver_name, approver_certificate, approver_held_ia, supersedes_id, correction_reason) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .args(r.public_id, r.job_id, r.mechanic_id, r.summary, r.inspection_type, r.aircraft_time_in_service,
            r.work_completed_at, r.signed_off_at, r.performed_by_name, r.hours_labor, r.parts_used, r.labour_cents,
            r.parts_cents, r.total_cents, r.approver_name, r.approver_certificate, r.approver_held_ia, r.supersedes_id,
            r.correction_reason)
      .run();
  // Must be read straight after the insert: the directive inserts below would change the last id.
  auto id = db.last_id();
  // The IS NULL condition lets a record be superseded only once. Correcting row 5 with new row 9
  // sets 5's superseded_by_id to 9; another attempt on row 5 changes 0 rows and gives nullopt. The
  // new row is already inserted by then, so a caller that gets nullopt must not commit.
  if (r.supersedes_id && db.prepare("UPDATE records SET superseded_by_id = ? WHERE id = ? AND superseded_by_id IS NULL")
                                 .args(id, *r.supersedes_id)
                                 .run() != 1)
    return std::nullopt;
  for (const auto& d : r.directives)
    db.prepare(
          "INSERT INTO record_directives (record_id, ad_number, method, description, recurring, next_due_at, "
          "next_due_at_hours) VALUES (?, ?, ?, ?, ?, ?, ?)")
        .args(id, d.ad_number, d.method, d.description, d.recurring, d.next_due_at, d.next_due_at_hours)
        .run();
  return id;
}

bool filed(db::Conn& db, std::int64_t job_id) {
  auto st = db.prepare("SELECT 1 FROM records WHERE job_id = ? LIMIT 1");
  st.args(job_id);
  return st.step();
}

// The closed_out = 0 condition makes test and update one statement: the first call changes one row
// and returns true, a repeat changes none and returns false. An unknown job id also gives false.
bool mark_closed_out(db::Conn& db, std::int64_t job_id, const std::string& now) {
  return db.prepare("UPDATE jobs SET closed_out = 1, updated_at = ? WHERE id = ? AND closed_out = 0")
             .args(now, job_id)
             .run() == 1;
}

// Loads the job's records through for_job and picks one, so the result carries its directives and
// an id from another job is not found.
std::optional<Record> find(db::Conn& db, std::int64_t job_id, const std::string& public_id) {
  for (auto& r : for_job(db, job_id))
    if (r.public_id == public_id) return std::move(r);
  return std::nullopt;
}

std::vector<Record> for_job(db::Conn& db, std::int64_t job_id) {
  // Sorting by id after signed_off_at keeps a stable order when two records share a timestamp.
  auto st =
      db.prepare("SELECT " + record_columns("records") + " FROM records WHERE job_id = ? ORDER BY signed_off_at, id");
  st.args(job_id);
  std::vector<Record> out;
  while (st.step()) out.push_back(read_record(st, 0));
  // Directives come from a second query, since joining them to the first would repeat a record for
  // each of its directives. Ordering by d.id keeps them in the order add inserted them.
  auto dirs =
      db.prepare("SELECT d.record_id, " + directive_columns("d") +
                 " FROM record_directives d JOIN records r ON r.id = d.record_id WHERE r.job_id = ? ORDER BY d.id");
  dirs.args(job_id);
  // Column 0 is the owning record's id, so the directive's own columns start at 1.
  while (dirs.step())
    for (auto& r : out)
      if (r.id == dirs.i64(0)) r.directives.push_back(read_directive(dirs, 1));
  return out;
}

// For alias "r" this gives "r.id, r.public_id, ..." without a trailing comma. The alias goes into
// the SQL as it stands, so pass a fixed name from code, not input.
std::string record_columns(const std::string& alias) {
  std::string out;
  for (const char* c : {"id",
                        "public_id",
                        "job_id",
                        "mechanic_id",
                        "summary",
                        "inspection_type",
                        "aircraft_time_in_service",
                        "work_completed_at",
                        "signed_off_at",
                        "performed_by_name",
                        "hours_labor",
                        "parts_used",
                        "labour_cents",
                        "parts_cents",
                        "total_cents",
                        "approver_name",
                        "approver_certificate",
                        "approver_held_ia",
                        "supersedes_id",
                        "superseded_by_id",
                        "correction_reason"})
    out += (out.empty() ? "" : ", ") + alias + "." + c;
  return out;
}

// The offsets follow record_columns exactly: id is at first and correction_reason at first + 20. A
// column inserted in the middle shifts every later offset. Columns read with an opt_ call may be
// null, and the record keeps that apart from zero or empty text.
Record read_record(const db::Stmt& st, int first) {
  Record r;
  r.id = st.i64(first);
  r.public_id = st.text(first + 1);
  r.job_id = st.i64(first + 2);
  r.mechanic_id = st.i64(first + 3);
  r.summary = st.text(first + 4);
  r.inspection_type = st.text(first + 5);
  r.aircraft_time_in_service = st.opt_real(first + 6);
  r.work_completed_at = st.opt_text(first + 7);
  r.signed_off_at = st.text(first + 8);
  r.performed_by_name = st.text(first + 9);
  r.hours_labor = st.opt_real(first + 10);
  r.parts_used = st.opt_text(first + 11);
  r.labour_cents = st.opt_i64(first + 12);
  r.parts_cents = st.opt_i64(first + 13);
  r.total_cents = st.opt_i64(first + 14);
  r.approver_name = st.text(first + 15);
  r.approver_certificate = st.text(first + 16);
  r.approver_held_ia = st.i32(first + 17) != 0;
  r.supersedes_id = st.opt_i64(first + 18);
  r.superseded_by_id = st.opt_i64(first + 19);
  r.correction_reason = st.opt_text(first + 20);
  return r;
}

std::string directive_columns(const std::string& alias) {
  std::string out;
  for (const char* c : {"ad_number", "method", "description", "recurring", "next_due_at", "next_due_at_hours"})
    out += (out.empty() ? "" : ", ") + alias + "." + c;
  return out;
}

// The values fill Directive by position, so this order must match both the struct's fields and
// directive_columns.
Directive read_directive(const db::Stmt& st, int first) {
  return {st.text(first),         st.text(first + 1),     st.text(first + 2),
          st.i32(first + 3) != 0, st.opt_text(first + 4), st.opt_text(first + 5)};
}

}  // namespace umbra::records::store
