#pragma once
// A job as stored, who the viewer is to it, and the record each viewer may see.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "db.hpp"
#include "http.hpp"

namespace umbra::jobs {

struct Job {
  std::int64_t id = 0;
  std::string public_id, tail, airport, airport_name, aircraft, issue, urgency, match_mode, certifications;
  bool requires_ia = false;
  std::optional<std::int64_t> budget_cents;
  std::string contact_name, contact_phone, contact_email, operator_name, status;
  std::int64_t operator_id = 0;
  std::optional<std::int64_t> mechanic_id;
  std::optional<std::string> released_at;
  bool on_hold = false;
  std::optional<std::string> on_hold_message, eta_at;
  std::string payment_status;
  bool closed_out = false;
  std::string posted_at;
  double latitude = 0, longitude = 0;

  bool active() const { return status != "COMPLETE" && status != "CANCELLED"; }
  bool held() const { return !released_at; }
  // On the board: waiting for a mechanic, sent to mechanics, not frozen by dispatch.
  bool open() const { return status == "SUBMITTED" && !mechanic_id && released_at && !on_hold; }
};

// Columns read by `read_job`, for queries that join further tables after them.
extern const char* const kJobColumns;
Job read_job(db::Stmt& st);
std::optional<Job> load(db::Conn& conn, const std::string& public_id);

enum class Relation { None, Operator, Mechanic, Staff, Browser };
// Who the viewer is to this job; None means the job is not theirs to see.
Relation relation(db::Conn& conn, const User& viewer, const Job& job);

// Distance in miles from a mechanic's home base, or nullopt when there is none.
struct Base {
  double latitude, longitude;
};
std::optional<Base> home_base(db::Conn& conn, std::int64_t mechanic_id);

nlohmann::json list_item(const Job& job, std::optional<double> miles);
nlohmann::json full_record(Ctx& ctx, const Job& job, Relation rel);

// Appends a timeline entry.
void note(db::Conn& conn, std::int64_t job_id, const std::string& status, const std::string& text);
// Queues an alert for one person.
void alert(db::Conn& conn, std::int64_t user_id, const Job& job, const std::string& title, const std::string& body);

std::string certs_text(const std::string& certifications_json);

}  // namespace umbra::jobs
