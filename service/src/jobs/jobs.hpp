#pragma once
// The job: its enumerations (read once at the edge), the stored record, who the viewer is to it,
// and the rules that decide what may happen to it. No SQL and no HTTP here.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/names.hpp"
#include "core/result.hpp"
#include "core/roles.hpp"

namespace umbra::jobs {

enum class JobStatus { Submitted, Matched, EnRoute, InProgress, Complete, Cancelled };
enum class Urgency { GroundedNow, Within24h, SchedulingAhead };
enum class MatchMode { First, Choose };
enum class PaymentStatus { Unpaid, Paid, Refunded };

inline constexpr Names<JobStatus, 6> kStatusNames{{{{JobStatus::Submitted, "SUBMITTED"},
                                                    {JobStatus::Matched, "MATCHED"},
                                                    {JobStatus::EnRoute, "EN_ROUTE"},
                                                    {JobStatus::InProgress, "IN_PROGRESS"},
                                                    {JobStatus::Complete, "COMPLETE"},
                                                    {JobStatus::Cancelled, "CANCELLED"}}}};
inline constexpr Names<Urgency, 3> kUrgencyNames{{{{Urgency::GroundedNow, "GROUNDED_NOW"},
                                                   {Urgency::Within24h, "WITHIN_24H"},
                                                   {Urgency::SchedulingAhead, "SCHEDULING_AHEAD"}}}};
inline constexpr Names<MatchMode, 2> kMatchModeNames{{{{MatchMode::First, "FIRST"}, {MatchMode::Choose, "CHOOSE"}}}};
inline constexpr Names<PaymentStatus, 3> kPaymentNames{
    {{{PaymentStatus::Unpaid, "UNPAID"}, {PaymentStatus::Paid, "PAID"}, {PaymentStatus::Refunded, "REFUNDED"}}}};

inline std::string to_string(JobStatus v) { return std::string(kStatusNames.name(v)); }
inline std::string to_string(Urgency v) { return std::string(kUrgencyNames.name(v)); }
inline std::string to_string(MatchMode v) { return std::string(kMatchModeNames.name(v)); }
inline std::string to_string(PaymentStatus v) { return std::string(kPaymentNames.name(v)); }

struct Job {
  std::int64_t id = 0;
  std::string public_id, tail, airport, airport_name, aircraft, issue, certifications;
  Urgency urgency = Urgency::GroundedNow;
  MatchMode match_mode = MatchMode::First;
  bool requires_ia = false;
  std::optional<std::int64_t> budget_cents;
  std::string contact_name, contact_phone, contact_email, operator_name;
  JobStatus status = JobStatus::Submitted;
  std::int64_t operator_id = 0;
  std::optional<std::int64_t> mechanic_id;
  std::optional<std::string> released_at;
  bool on_hold = false;
  std::optional<std::string> on_hold_message, eta_at;
  PaymentStatus payment_status = PaymentStatus::Unpaid;
  bool closed_out = false;
  std::string posted_at;
  double latitude = 0, longitude = 0;

  bool active() const { return status != JobStatus::Complete && status != JobStatus::Cancelled; }
  bool held() const { return !released_at; }
  // On the board: waiting for a mechanic, sent to mechanics, not frozen by dispatch.
  bool open() const { return status == JobStatus::Submitted && !mechanic_id && released_at && !on_hold; }
  bool assigned_to(std::int64_t user_id) const { return mechanic_id && *mechanic_id == user_id; }
};

// Who the viewer is to a job. None: the job is not theirs to see. Browser: a mechanic looking at
// an open job.
enum class Relation { None, Operator, Mechanic, Staff, Browser };

// The viewer's relation, given whether they answered the job (a frozen job stays visible to those
// who answered it).
Relation relation(const User& viewer, const Job& job, bool answered);
// Whether the viewer takes part in the job: its operator, its assigned mechanic or staff.
inline bool is_party(Relation rel) {
  return rel == Relation::Operator || rel == Relation::Mechanic || rel == Relation::Staff;
}
// The role a party acts in on the job, as records name it ("OPERATOR", "MECHANIC", "ADMIN"); null for
// anyone else.
const char* role_name(Relation rel);

inline const std::string kGone = "This job does not exist, or it is not yours to see.";
inline const std::string kOnHold = "Vazovodo has put this job on hold. Nothing can change until it is released.";

// Whether the viewer may add photos: the operator and the assigned mechanic, while the job is active.
inline bool may_add_photos(Relation rel, const Job& job) {
  return (rel == Relation::Operator || rel == Relation::Mechanic) && job.active();
}

// A new job as posted by an operator.
struct Posting {
  std::string tail, airport, aircraft, issue, contact_name, contact_phone, contact_email, operator_name;
  Urgency urgency = Urgency::GroundedNow;
  MatchMode match_mode = MatchMode::First;
  nlohmann::json certifications = nlohmann::json::array();
  bool requires_ia = false;
  std::optional<std::int64_t> budget;
};
Result<Posting> read_posting(const nlohmann::json& body, const std::function<bool(const std::string&)>& known_airport);
// Dollars as typed ("450", "$1,200.50") to cents; nullopt when unreadable.
std::optional<std::int64_t> dollars_to_cents(std::string text);
// Certifications as a sentence ("Airframe, Powerplant").
std::string certs_text(const std::string& certifications_json);

// What the store knows about a mechanic that decides whether they may take work.
struct MechanicStanding {
  std::string verification, id_verification;
  bool is_ia = false;
  std::optional<std::string> ia_expires_at, insurance_expires_at;
  // Suspended by Vazovodo pending review.
  bool suspended = false;
};
// Done when Vazovodo lets the mechanic work at all: verified and not suspended. Accepting,
// answering, being matched and being alerted about new jobs all ask this first.
Status in_good_standing(const MechanicStanding& m);
inline const std::string kSuspended =
    "Vazovodo has suspended your account pending review, so you cannot take work. Dispatch will be in touch.";
// Done when the mechanic may take this job today (UTC date "YYYY-MM-DD"), else why not (forbidden).
Status may_take(const std::optional<MechanicStanding>& m, const Job& job, const std::string& today);
// Whether a mechanic holds an IA that is current on `today`.
bool ia_current(const MechanicStanding& m, const std::string& today);

// Cancellation terms at the job's current status.
struct Terms {
  bool allowed;
  std::int64_t fee_cents;
  std::string explanation;
};
inline constexpr std::int64_t kCallOutFeeCents = 7500;
Terms cancellation_terms(const Job& job);

// The arrival times answered and accepted for answers of CHOOSE jobs.
bool known_eta_minutes(std::int64_t minutes);

// A shared position: coarse fixes are kept with their accuracy capped, and a fix stamped ahead of
// the service's clock is stamped with the time it arrived, so it cannot hide later fixes.
inline constexpr std::int64_t kMaxAccuracyM = 100'000;
struct Fix {
  double latitude, longitude;
  std::optional<std::int64_t> accuracy_m;
  std::int64_t at_ms;
};
Result<Fix> read_fix(const nlohmann::json& body, std::int64_t received_ms);

// Ordering of urgencies on the board: most urgent first.
int urgency_rank(Urgency u);

}  // namespace umbra::jobs
