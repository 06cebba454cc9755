/*
 * Runs the SQL behind the job routes: it reads rows into plain values and writes status moves,
 * answers, arrival times, positions, timeline entries and alerts. Full job reads share one column
 * list and one row reader, so a job looks the same whichever query found it. The functions work on
 * the caller's connection and start no transaction, so a handler that checks a job and then
 * changes it must hold one across both. A returned Job is a snapshot that later writes do not
 * refresh. Permission checks are left to the callers.
 */
#include "jobs/store.hpp"

#include "core/clock.hpp"

namespace umbra::jobs::store {

namespace {
// read_job reads these by position, from 0 for j.id to 27 for a.longitude. A column added or moved
// here must be matched there. The aliases j and a come from select_jobs.
const char* const kJobColumns =
    "j.id, j.public_id, j.tail, j.airport, a.name, j.aircraft, j.issue, j.urgency, j.match_mode, j.certifications, "
    "j.requires_ia, j.budget_cents, j.contact_name, j.contact_phone, j.contact_email, j.operator_name, j.status, "
    "j.operator_id, j.mechanic_id, j.released_at, j.on_hold, j.on_hold_message, j.eta_at, j.payment_status, "
    "j.closed_out, j.posted_at, a.latitude, a.longitude";

// The store's CHECK constraints hold these to known names; anything else is a damaged store.
template <typename N>
auto parsed(const N& names, const std::string& text) {
  auto v = names.parse(text);
  // The throw ends the whole read, so one bad row fails a list instead of being left out of it.
  if (!v) throw db::Fault("unknown value in the jobs table: " + text);
  return *v;
}
}  // namespace

// The conditions are pasted in as SQL and may go on to ORDER BY and LIMIT, so they should be fixed
// text with placeholders, the values being bound afterwards. The inner join drops a job whose
// airport is not in the airports table.
std::string select_jobs(std::string_view conditions) {
  return std::string("SELECT ") + kJobColumns + " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE " +
         std::string(conditions);
}

// Reads the current row, so step() must have returned true, and the statement must come from
// select_jobs.
Job read_job(db::Stmt& st) {
  Job j;
  j.id = st.i64(0);
  j.public_id = st.text(1);
  j.tail = st.text(2);
  j.airport = st.text(3);
  j.airport_name = st.text(4);
  j.aircraft = st.text(5);
  j.issue = st.text(6);
  j.urgency = parsed(kUrgencyNames, st.text(7));
  j.match_mode = parsed(kMatchModeNames, st.text(8));
  j.certifications = st.text(9);
  j.requires_ia = st.i32(10) != 0;
  // Nullable columns use the opt_ readers, so a job without a budget stays distinct from one with
  // a budget of 0.
  j.budget_cents = st.opt_i64(11);
  j.contact_name = st.text(12);
  j.contact_phone = st.text(13);
  j.contact_email = st.text(14);
  j.operator_name = st.text(15);
  j.status = parsed(kStatusNames, st.text(16));
  j.operator_id = st.i64(17);
  j.mechanic_id = st.opt_i64(18);
  j.released_at = st.opt_text(19);
  j.on_hold = st.i32(20) != 0;
  j.on_hold_message = st.opt_text(21);
  j.eta_at = st.opt_text(22);
  j.payment_status = parsed(kPaymentNames, st.text(23));
  j.closed_out = st.i32(24) != 0;
  j.posted_at = st.text(25);
  j.latitude = st.real(26);
  j.longitude = st.real(27);
  return j;
}

// Takes the public id used in the URLs; most other functions here want the internal id found in
// the loaded job.
std::optional<Job> load(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(select_jobs("j.public_id = ?"));
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  return read_job(st);
}

std::optional<Job> load_by_id(db::Conn& db, std::int64_t id) {
  auto st = db.prepare(select_jobs("j.id = ?"));
  st.args(id);
  if (!st.step()) return std::nullopt;
  return read_job(st);
}

// The row's existence is the answer, so the result of step() is returned and no column is read.
bool answered(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id) {
  auto st = db.prepare("SELECT 1 FROM responses WHERE job_id = ? AND mechanic_id = ?");
  st.args(job_id, mechanic_id);
  return st.step();
}

// Empty both when the user has no mechanics row and when the home base matches no airport. The
// board then applies no distance limit.
std::optional<Base> home_base(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare(
      "SELECT a.latitude, a.longitude FROM mechanics m JOIN airports a ON a.ident = m.home_base WHERE m.user_id = ?");
  st.args(mechanic_id);
  if (!st.step()) return std::nullopt;
  return Base{st.real(0), st.real(1)};
}

// A missing mechanic and an unset radius both come back empty, so the caller cannot tell them
// apart.
std::optional<std::string> service_radius(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare("SELECT service_radius FROM mechanics WHERE user_id = ?");
  st.args(mechanic_id);
  if (!st.step()) return std::nullopt;
  return st.opt_text(0);
}

// Empty for a user without a mechanics row. The suspension date is reduced to 0 or 1 in the SQL,
// since the result carries just whether the mechanic is suspended.
std::optional<MechanicStanding> standing(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare(
      "SELECT verification_status, id_verification, is_ia, ia_expires_at, insurance_expires_at, "
      "suspended_at IS NOT NULL FROM mechanics WHERE user_id = ?");
  st.args(mechanic_id);
  if (!st.step()) return std::nullopt;
  return MechanicStanding{st.text(0), st.text(1), st.i32(2) != 0, st.opt_text(3), st.opt_text(4), st.i32(5) != 0};
}

// The status is fixed in the SQL, so 18 values are bound for 19 columns. An empty released_at
// stores the job but keeps it off the board, as kOpenWhere asks for a release time.
std::int64_t add_job(db::Conn& db, const Posting& p, std::int64_t operator_id, const std::string& public_id,
                     const std::optional<std::string>& released_at, const std::string& now) {
  db.prepare(
        "INSERT INTO jobs (public_id, operator_id, tail, airport, aircraft, issue, urgency, match_mode, "
        "certifications, requires_ia, budget_cents, contact_name, contact_phone, contact_email, operator_name, "
        "status, released_at, posted_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "'SUBMITTED', ?, ?, ?)")
      .args(public_id, operator_id, p.tail, p.airport, p.aircraft, p.issue, to_string(p.urgency),
            to_string(p.match_mode), p.certifications.dump(), p.requires_ia, p.budget, p.contact_name, p.contact_phone,
            p.contact_email, p.operator_name, released_at, now, now)
      .run();
  // Must be read before the next insert on this connection; post_job adds a timeline note straight
  // afterwards.
  return db.last_id();
}

// Empty text is stored as NULL, so readers get no note instead of a blank one. The time is taken
// here and can differ slightly from the caller's now.
void note(db::Conn& db, std::int64_t job_id, JobStatus status, const std::string& text) {
  db.prepare("INSERT INTO timeline (job_id, status, note, at) VALUES (?, ?, ?, ?)")
      .args(job_id, to_string(status), text.empty() ? std::optional<std::string>() : text, clock::now_iso())
      .run();
}

void alert(db::Conn& db, std::int64_t user_id, std::int64_t job_id, const std::string& title, const std::string& body) {
  db.prepare("INSERT INTO alerts (user_id, job_id, title, body, at) VALUES (?, ?, ?, ?, ?)")
      .args(user_id, job_id, title, body, clock::now_iso())
      .run();
}

// The update applies just while the row still has the from-status, and the result says whether it
// did. If two mechanics accept one SUBMITTED job, the first update changes 1 row and returns true;
// the second finds the status changed, matches 0 rows and returns false.
bool move(db::Conn& db, std::int64_t job_id, JobStatus from, JobStatus to, std::optional<std::int64_t> mechanic,
          const std::string& now) {
  // The numbered parameters are reused. With ?2 NULL the mechanic and matched_at stay as they are;
  // with an id both are set. The last condition stops a SUBMITTED job that already has a mechanic
  // from being given to another.
  return db.prepare(
               "UPDATE jobs SET status = ?1, mechanic_id = COALESCE(?2, mechanic_id), "
               "matched_at = CASE WHEN ?2 IS NULL THEN matched_at ELSE ?3 END, updated_at = ?3 "
               "WHERE id = ?4 AND status = ?5 AND (?2 IS NULL OR ?5 != 'SUBMITTED' OR mechanic_id IS NULL)")
             .args(to_string(to), mechanic, now, job_id, to_string(from))
             .run() == 1;
}

// Reports nothing when the status no longer matches, so the caller must load the job and cancel it
// within one write transaction. The mechanic stays on the row, which keeps the job in that
// mechanic's own list.
void cancel(db::Conn& db, std::int64_t job_id, JobStatus from, std::int64_t fee_cents, PaymentStatus payment,
            const std::string& now) {
  db.prepare(
        "UPDATE jobs SET status = 'CANCELLED', cancel_fee_cents = ?, payment_status = ?, updated_at = ? "
        "WHERE id = ? AND status = ?")
      .args(fee_cents, to_string(payment), now, job_id, to_string(from))
      .run();
}

// There is one row per job and mechanic: answering 30 minutes and later 60 leaves a single answer
// of 60, with the new note and time.
void put_answer(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id, std::int64_t eta_minutes,
                const std::string& note, const std::string& now) {
  db.prepare(
        "INSERT INTO responses (job_id, mechanic_id, eta_minutes, note, at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id, mechanic_id) DO UPDATE SET eta_minutes = excluded.eta_minutes, "
        "note = excluded.note, at = excluded.at")
      .args(job_id, mechanic_id, eta_minutes, note, now)
      .run();
}

// Deleting an answer that is not there is no error. Whether it may still be withdrawn is for the
// caller to check.
void delete_answer(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id) {
  db.prepare("DELETE FROM responses WHERE job_id = ? AND mechanic_id = ?").args(job_id, mechanic_id).run();
}

// Finds the person through their answer to this job, so a valid user who did not answer comes back
// empty, as does a deleted account.
std::optional<Person> answerer(db::Conn& db, std::int64_t job_id, const std::string& public_id) {
  auto st = db.prepare(
      "SELECT u.id, u.full_name FROM responses r JOIN users u ON u.id = r.mechanic_id WHERE r.job_id = ? "
      "AND u.public_id = ? AND u.deleted_at IS NULL");
  st.args(job_id, public_id);
  if (!st.step()) return std::nullopt;
  return Person{st.i64(0), st.text(1)};
}

// An empty eta clears the column. The status is not checked here, and the new updated_at moves the
// job up in the mechanic's own list.
void set_eta(db::Conn& db, std::int64_t job_id, const std::optional<std::string>& eta, const std::string& now) {
  db.prepare("UPDATE jobs SET eta_at = ?, updated_at = ? WHERE id = ?").args(eta, now, job_id).run();
}

void keep_fix(db::Conn& db, std::int64_t job_id, const Fix& fix, const std::string& received_at) {
  // Keeps one position per job and ignores a fix older than the stored one: after 12:05, a delayed
  // 12:03 changes nothing, while an equal time replaces it. The times are compared as text, which
  // works because clock::iso writes them all. The caller is not told when a fix is ignored.
  db.prepare(
        "INSERT INTO positions (job_id, latitude, longitude, accuracy_m, at, received_at) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (job_id) DO UPDATE SET latitude = excluded.latitude, longitude = excluded.longitude, "
        "accuracy_m = excluded.accuracy_m, at = excluded.at, received_at = excluded.received_at "
        "WHERE excluded.at >= positions.at")
      .args(job_id, fix.latitude, fix.longitude, fix.accuracy_m, clock::iso(fix.at_ms), received_at)
      .run();
}

void drop_position(db::Conn& db, std::int64_t job_id) {
  db.prepare("DELETE FROM positions WHERE job_id = ?").args(job_id).run();
}

namespace {
// A job is open while it is submitted, released, not on hold and without a mechanic. One held for
// email confirmation has no released_at and so stays out.
const char* const kOpenWhere =
    " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE j.status = 'SUBMITTED' "
    "AND j.released_at IS NOT NULL AND j.on_hold = 0 AND j.mechanic_id IS NULL";
}

std::vector<OpenJob> open_jobs(db::Conn& db, const std::optional<Box>& box) {
  std::string sql = std::string("SELECT j.id, j.urgency, a.latitude, a.longitude, j.requires_ia") + kOpenWhere;
  // The box is a rough first cut; the board's candidates then measures the real distance. These
  // four placeholders exist just when there is a box, so the binding below has the same condition.
  if (box) sql += " AND a.latitude BETWEEN ? AND ? AND a.longitude BETWEEN ? AND ?";
  // The limit keeps the newest 5000 before the board sorts by urgency and distance.
  sql += " ORDER BY j.posted_at DESC LIMIT 5000";
  auto st = db.prepare(sql);
  if (box) st.args(box->min_lat, box->max_lat, box->min_lon, box->max_lon);
  std::vector<OpenJob> out;
  while (st.step())
    out.push_back({st.i64(0), parsed(kUrgencyNames, st.text(1)), st.real(2), st.real(3), st.i32(4) != 0});
  return out;
}

std::vector<Job> jobs_by_id(db::Conn& db, const std::vector<std::int64_t>& ids) {
  std::vector<Job> out;
  // The SQL below starts with one placeholder already written, so an empty list has to leave
  // before it.
  if (ids.empty()) return out;
  std::string sql = select_jobs("j.id IN (?");
  // Adds one placeholder for each further id: three ids give "j.id IN (?,?,?)".
  for (size_t i = 1; i < ids.size(); ++i) sql += ",?";
  sql += ")";
  auto st = db.prepare(sql);
  // Placeholders count from 1, hence the shift from the vector's index.
  for (size_t i = 0; i < ids.size(); ++i) st.bind(static_cast<int>(i + 1), ids[i]);
  while (st.step()) out.push_back(read_job(st));
  // Rows come in no set order, and an id without a job is absent. board_items puts them back in
  // order by id.
  return out;
}

std::vector<Job> own_jobs(db::Conn& db, std::int64_t user_id, bool as_mechanic) {
  std::string where =
      as_mechanic ? "j.mechanic_id = ? ORDER BY j.updated_at DESC" : "j.operator_id = ? ORDER BY j.posted_at DESC";
  // The limit is added after the ordering, so the 200 kept are the latest.
  auto st = db.prepare(select_jobs(where + " LIMIT 200"));
  st.args(user_id);
  std::vector<Job> out;
  while (st.step()) out.push_back(read_job(st));
  return out;
}

std::vector<TimelineEntry> timeline(db::Conn& db, std::int64_t job_id) {
  // The id settles the order of entries written at the same instant.
  auto st = db.prepare("SELECT id, status, note, at FROM timeline WHERE job_id = ? ORDER BY at, id");
  st.args(job_id);
  std::vector<TimelineEntry> out;
  while (st.step()) out.push_back({st.i64(0), st.text(1), st.opt_text(2), st.text(3)});
  return out;
}

// The id is matched against both sides of a job, so one query serves operators and mechanics; ?1
// is bound once and used twice.
std::vector<Activity> activity(db::Conn& db, std::int64_t user_id, int limit) {
  auto st = db.prepare(
      "SELECT t.id, t.at, j.public_id, j.tail, j.airport, t.status, t.note FROM timeline t "
      "JOIN jobs j ON j.id = t.job_id WHERE j.operator_id = ?1 OR j.mechanic_id = ?1 "
      "ORDER BY t.at DESC, t.id DESC LIMIT ?2");
  st.args(user_id, limit);
  std::vector<Activity> out;
  // The entry is filled from columns 0, 5, 6 and 1, because the struct's order differs from the
  // SELECT's.
  while (st.step())
    out.push_back({{st.i64(0), st.text(5), st.opt_text(6), st.text(1)}, st.text(2), st.text(3), st.text(4)});
  return out;
}

std::vector<Message> messages(db::Conn& db, std::int64_t job_id, int limit) {
  // The inner query takes the newest messages and the outer one turns them oldest first: with ids
  // 5, 6, 7 and a limit of 2 it picks 7 and 6, then returns 6, 7.
  auto st = db.prepare(
      "SELECT * FROM (SELECT m.id, m.public_id, m.sender_role, u.full_name, m.body, m.at, m.sender_id "
      "FROM messages m JOIN users u ON u.id = m.sender_id WHERE m.job_id = ? ORDER BY m.id DESC LIMIT ?) "
      "ORDER BY id");
  st.args(job_id, limit);
  std::vector<Message> out;
  while (st.step()) out.push_back({st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.i64(6)});
  return out;
}

std::int64_t unread(db::Conn& db, std::int64_t job_id, std::int64_t reader_id) {
  // The reader's own messages do not count. COALESCE covers a reader with no chat_seen row, since
  // a comparison with NULL would match no message.
  auto st = db.prepare(
      "SELECT COUNT(*) FROM messages m WHERE m.job_id = ?1 AND m.sender_id != ?2 AND m.at > "
      "COALESCE((SELECT seen_at FROM chat_seen WHERE job_id = ?1 AND user_id = ?2), '')");
  st.args(job_id, reader_id);
  // COUNT gives a row even when nothing matches, so the result of step() needs no check.
  st.step();
  return st.i64(0);
}

std::vector<Answer> answers(db::Conn& db, std::int64_t job_id) {
  // The LEFT JOIN keeps a mechanic whose home base is not a known airport and leaves the
  // coordinates empty. The internal id is selected last but comes first in the struct.
  auto st = db.prepare(
      "SELECT u.public_id, u.full_name, m.home_base, a.latitude, a.longitude, m.is_ia, r.eta_minutes, r.note, r.at, "
      "u.id "
      "FROM responses r JOIN users u ON u.id = r.mechanic_id JOIN mechanics m ON m.user_id = r.mechanic_id "
      "LEFT JOIN airports a ON a.ident = m.home_base WHERE r.job_id = ? AND u.deleted_at IS NULL");
  st.args(job_id);
  std::vector<Answer> out;
  while (st.step())
    out.push_back({st.i64(9), st.text(0), st.text(1), st.text(2), st.opt_real(3), st.opt_real(4), st.i32(5) != 0,
                   st.i64(6), st.text(7), st.text(8)});
  return out;
}

std::optional<OwnAnswer> own_answer(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id) {
  auto st = db.prepare("SELECT eta_minutes, note, at FROM responses WHERE job_id = ? AND mechanic_id = ?");
  st.args(job_id, mechanic_id);
  if (!st.step()) return std::nullopt;
  return OwnAnswer{st.i64(0), st.text(1), st.text(2)};
}

// Deleted accounts are not filtered out, unlike in answers, so a job can still show who was
// assigned to it.
std::optional<AssignedMechanic> assigned_mechanic(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare(
      "SELECT u.public_id, u.full_name, m.home_base, u.phone FROM users u JOIN mechanics m ON m.user_id = u.id "
      "WHERE u.id = ?");
  st.args(mechanic_id);
  if (!st.step()) return std::nullopt;
  return AssignedMechanic{st.text(0), st.text(1), st.text(2), st.opt_text(3)};
}

// Does not look at the job's status; a position goes away because the handlers call drop_position
// when driving ends.
std::optional<Position> position(db::Conn& db, std::int64_t job_id) {
  auto st = db.prepare("SELECT latitude, longitude, accuracy_m, at FROM positions WHERE job_id = ?");
  st.args(job_id);
  if (!st.step()) return std::nullopt;
  return Position{st.real(0), st.real(1), st.opt_i64(2), st.text(3)};
}

}  // namespace umbra::jobs::store
