#pragma once
// The SQL of jobs: the job rows, answers, the timeline, positions and per-mechanic alerts, and
// the board's queries. Nothing here decides anything; moves are conditional on the status the
// caller read, so a race answers "not changed" instead of moving a job twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "jobs/jobs.hpp"

namespace umbra::jobs::store {

// A query of the rows `read_job` reads: jobs `j` joined to their airports `a`, where `conditions` hold
// (ordering and limit may follow them).
std::string select_jobs(std::string_view conditions);
Job read_job(db::Stmt& st);
std::optional<Job> load(db::Conn& db, const std::string& public_id);
std::optional<Job> load_by_id(db::Conn& db, std::int64_t id);

bool answered(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id);

struct Base {
  double latitude, longitude;
};
std::optional<Base> home_base(db::Conn& db, std::int64_t mechanic_id);
std::optional<std::string> service_radius(db::Conn& db, std::int64_t mechanic_id);
std::optional<MechanicStanding> standing(db::Conn& db, std::int64_t mechanic_id);
// `in_good_standing` as a condition on a mechanics row `m`, for queries that pick mechanics who may
// hear about work (verified and not suspended).
inline constexpr const char* kInGoodStanding = "m.verification_status = 'VERIFIED' AND m.suspended_at IS NULL";

std::int64_t add_job(db::Conn& db, const Posting& p, std::int64_t operator_id, const std::string& public_id,
                     const std::optional<std::string>& released_at, const std::string& now);

// Appends a timeline entry.
void note(db::Conn& db, std::int64_t job_id, JobStatus status, const std::string& text);
// Queues an alert for one person.
void alert(db::Conn& db, std::int64_t user_id, std::int64_t job_id, const std::string& title, const std::string& body);

// Moves the job from `from` to `to`, assigning `mechanic` when given; false when it was no longer at `from`
// (or, when assigning from SUBMITTED, already had a mechanic).
bool move(db::Conn& db, std::int64_t job_id, JobStatus from, JobStatus to, std::optional<std::int64_t> mechanic,
          const std::string& now);
// Cancels the job with its fee and payment status.
void cancel(db::Conn& db, std::int64_t job_id, JobStatus from, std::int64_t fee_cents, PaymentStatus payment,
            const std::string& now);

void put_answer(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id, std::int64_t eta_minutes,
                const std::string& note, const std::string& now);
void delete_answer(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id);
struct Person {
  std::int64_t id;
  std::string name;
};
// The account (not closed) with this public id that answered the job.
std::optional<Person> answerer(db::Conn& db, std::int64_t job_id, const std::string& public_id);

void set_eta(db::Conn& db, std::int64_t job_id, const std::optional<std::string>& eta, const std::string& now);
// Keeps the fix unless a newer one is stored (older never replaces newer).
void keep_fix(db::Conn& db, std::int64_t job_id, const Fix& fix, const std::string& received_at);
void drop_position(db::Conn& db, std::int64_t job_id);

// The board's first pass: open jobs inside a box (all open jobs without one), newest first.
struct OpenJob {
  std::int64_t id;
  Urgency urgency;
  double latitude, longitude;
  bool requires_ia;
};
struct Box {
  double min_lat, max_lat, min_lon, max_lon;
};
std::vector<OpenJob> open_jobs(db::Conn& db, const std::optional<Box>& box);
// Jobs by row id, in any order.
std::vector<Job> jobs_by_id(db::Conn& db, const std::vector<std::int64_t>& ids);
// An operator's postings newest first, or a mechanic's assignments by latest activity.
std::vector<Job> own_jobs(db::Conn& db, std::int64_t user_id, bool as_mechanic);

struct TimelineEntry {
  std::int64_t id;
  std::string status;
  std::optional<std::string> note;
  std::string at;
};
std::vector<TimelineEntry> timeline(db::Conn& db, std::int64_t job_id);
struct Activity {
  TimelineEntry entry;
  std::string job_id, tail, airport;
};
// Timeline entries of the account's jobs, newest first.
std::vector<Activity> activity(db::Conn& db, std::int64_t user_id, int limit);

struct Message {
  std::string id, sender_role, sender_name, body, at;
  std::int64_t sender_id;
};
// The last `limit` messages of the job's conversation, oldest first.
std::vector<Message> messages(db::Conn& db, std::int64_t job_id, int limit);
std::int64_t unread(db::Conn& db, std::int64_t job_id, std::int64_t reader_id);

struct Answer {
  std::int64_t mechanic_id;
  std::string mechanic_public_id, name, home_base;
  std::optional<double> latitude, longitude;
  bool is_ia;
  std::int64_t eta_minutes;
  std::string note, at;
};
// The answers to a job from accounts that are not closed.
std::vector<Answer> answers(db::Conn& db, std::int64_t job_id);
struct OwnAnswer {
  std::int64_t eta_minutes;
  std::string note, at;
};
std::optional<OwnAnswer> own_answer(db::Conn& db, std::int64_t job_id, std::int64_t mechanic_id);

struct AssignedMechanic {
  std::string id, full_name, home_base;
  std::optional<std::string> phone;
};
std::optional<AssignedMechanic> assigned_mechanic(db::Conn& db, std::int64_t mechanic_id);

struct Position {
  double latitude, longitude;
  std::optional<std::int64_t> accuracy_m;
  std::string at;
};
std::optional<Position> position(db::Conn& db, std::int64_t job_id);

}  // namespace umbra::jobs::store
