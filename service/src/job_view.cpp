/*
 * Reads jobs joined with their airports, decides how a viewer stands to one, and builds the short
 * item that lists show and full_record extends. A job is loaded first, relation then judges the
 * viewer against that loaded copy, and the item is made from it with a distance the caller has
 * worked out, for instance from home_base. The timeline and alert writers at the end stamp their
 * rows with the current time.
 */
#include "clock.hpp"
#include "geo.hpp"
#include "jobs.hpp"

namespace umbra::jobs {

// The order is a contract with read_job, which reads by index from 0 to 27: a column added or
// moved here must be changed there too. Columns that a query appends start at 28. The query must
// name its tables j and a.
const char* const kJobColumns =
    "j.id, j.public_id, j.tail, j.airport, a.name, j.aircraft, j.issue, j.urgency, j.match_mode, j.certifications, "
    "j.requires_ia, j.budget_cents, j.contact_name, j.contact_phone, j.contact_email, j.operator_name, j.status, "
    "j.operator_id, j.mechanic_id, j.released_at, j.on_hold, j.on_hold_message, j.eta_at, j.payment_status, "
    "j.closed_out, j.posted_at, a.latitude, a.longitude";

// The statement must already stand on a row, so call step first and check that it succeeded.
Job read_job(db::Stmt& st) {
  Job j;
  j.id = st.i64(0);
  j.public_id = st.text(1);
  j.tail = st.text(2);
  j.airport = st.text(3);
  j.airport_name = st.text(4);
  j.aircraft = st.text(5);
  j.issue = st.text(6);
  j.urgency = st.text(7);
  j.match_mode = st.text(8);
  j.certifications = st.text(9);
  j.requires_ia = st.i32(10) != 0;
  j.budget_cents = st.opt_i64(11);
  j.contact_name = st.text(12);
  j.contact_phone = st.text(13);
  j.contact_email = st.text(14);
  j.operator_name = st.text(15);
  j.status = st.text(16);
  j.operator_id = st.i64(17);
  j.mechanic_id = st.opt_i64(18);
  j.released_at = st.opt_text(19);
  j.on_hold = st.i32(20) != 0;
  j.on_hold_message = st.opt_text(21);
  j.eta_at = st.opt_text(22);
  j.payment_status = st.text(23);
  j.closed_out = st.i32(24) != 0;
  j.posted_at = st.text(25);
  j.latitude = st.real(26);
  j.longitude = st.real(27);
  return j;
}

// The join drops a job whose airport is not in the airports table, so that case gives nullopt just
// like an unknown id.
std::optional<Job> load(db::Conn& conn, const std::string& public_id) {
  auto st = conn.prepare(std::string("SELECT ") + kJobColumns +
                         " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE j.public_id = ?");
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  return read_job(st);
}

// The first match wins, so the order matters: staff who also posted the job count as Staff, and an
// operator who is a mechanic too counts as Operator. The assigned mechanic keeps access whatever
// the status or hold.
Relation relation(db::Conn& conn, const User& viewer, const Job& job) {
  if (viewer.acts_as_staff()) return Relation::Staff;
  if (job.operator_id == viewer.id) return Relation::Operator;
  if (!viewer.is_mechanic()) return Relation::None;
  if (job.mechanic_id && *job.mechanic_id == viewer.id) return Relation::Mechanic;
  // From here on the viewer is a mechanic without the job, who may see it only while it is
  // SUBMITTED, unassigned and released.
  if (job.status != "SUBMITTED" || job.mechanic_id || job.held()) return Relation::None;
  if (!job.on_hold) return Relation::Browser;
  // A job frozen by dispatch stays visible to those who already answered it.
  auto st = conn.prepare("SELECT 1 FROM responses WHERE job_id = ? AND mechanic_id = ?");
  st.args(job.id, viewer.id);
  return st.step() ? Relation::Browser : Relation::None;
}

// Gives nullopt both when the user has no mechanic row and when the home base matches no airport.
std::optional<Base> home_base(db::Conn& conn, std::int64_t mechanic_id) {
  auto st = conn.prepare(
      "SELECT a.latitude, a.longitude FROM mechanics m JOIN airports a ON a.ident = m.home_base WHERE m.user_id = ?");
  st.args(mechanic_id);
  if (!st.step()) return std::nullopt;
  return Base{st.real(0), st.real(1)};
}

// Parsing runs with exceptions off, so broken JSON is not an array and ends in the same text as an
// empty list. ["AIRFRAME","AVIONICS"] gives "Airframe, Avionics"; an unknown code is shown as it
// stands, and entries that are not strings are skipped.
std::string certs_text(const std::string& certifications_json) {
  auto list = nlohmann::json::parse(certifications_json, nullptr, false);
  std::string out;
  if (list.is_array())
    for (const auto& c : list) {
      if (!c.is_string()) continue;
      std::string v = c.get<std::string>();
      std::string label = v == "AIRFRAME" ? "Airframe" : v == "POWERPLANT" ? "Powerplant" : v == "AVIONICS" ? "Avionics" : v;
      out += (out.empty() ? "" : ", ") + label;
    }
  return out.empty() ? "Any certificated mechanic" : out;
}

nlohmann::json list_item(const Job& job, std::optional<double> miles) {
  nlohmann::json item{{"id", job.public_id},
                      {"tail", job.tail},
                      {"status", job.status},
                      {"urgency", job.urgency},
                      {"matchMode", job.match_mode},
                      {"airport", job.airport},
                      {"airportName", job.airport_name},
                      {"aircraft", job.aircraft},
                      {"issue", job.issue},
                      {"postedAt", job.posted_at},
                      {"certs", certs_text(job.certifications)},
                      {"requiresIA", job.requires_ia},
                      {"budgetCents", or_null(job.budget_cents)},
                      {"isAssigned", job.mechanic_id.has_value()}};
  // Null means no distance is known, which differs from 0 miles for a mechanic based at the job's
  // airport.
  item["miles"] = miles ? nlohmann::json(geo::round_tenth(*miles)) : nlohmann::json(nullptr);
  return item;
}

// Empty text is stored as NULL, so readers of the timeline see no note rather than a blank one.
void note(db::Conn& conn, std::int64_t job_id, const std::string& status, const std::string& text) {
  conn.prepare("INSERT INTO timeline (job_id, status, note, at) VALUES (?, ?, ?, ?)")
      .args(job_id, status, text.empty() ? std::optional<std::string>() : text, clock::now_iso())
      .run();
}

// Writes one row for one user; to tell several people, call it once for each.
void alert(db::Conn& conn, std::int64_t user_id, const Job& job, const std::string& title, const std::string& body) {
  conn.prepare("INSERT INTO alerts (user_id, job_id, title, body, at) VALUES (?, ?, ?, ?, ?)")
      .args(user_id, job.id, title, body, clock::now_iso())
      .run();
}

}  // namespace umbra::jobs
