#pragma once
// The SQL of the desk: the overview's pages and counts, what the desk adds to a job (hold, fee,
// candidates), and the audit trail. Nothing here decides anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::desk::store {

// One desk action as the trail keeps it.
struct AuditEntry {
  std::int64_t admin_id = 0;
  std::string label;
  bool high_impact = false;
  std::string summary, target_type, target_id;
  std::optional<std::string> target_label;
};
void audit(db::Conn& db, const AuditEntry& entry, const std::string& now);

struct AuditRow {
  std::int64_t id;
  std::string label;
  bool high_impact;
  std::string created_at, summary, admin_name, admin_email, target_type, target_id;
  std::optional<std::string> target_label;
};
// Newest first, older than `before` when given, at most `limit` (+1 read to know there is more).
std::vector<AuditRow> audit_rows(db::Conn& db, const std::optional<std::string>& type,
                                 const std::optional<std::string>& target, std::optional<std::int64_t> before,
                                 int limit);

struct Counts {
  // Mechanics to approve are those of the roster's waiting tab; reports count while they are not
  // closed.
  std::int64_t open, unassigned, pending_mechanics, open_reports;
};
Counts counts(db::Conn& db);

struct OwedRow {
  std::string id, tail, airport, contact_name, cancelled_at;
  std::int64_t fee_cents;
};
// Cancellation fees not settled yet: the newest `limit` of them, and how many there are and what
// they come to in all.
struct Owed {
  std::vector<OwedRow> rows;
  std::int64_t count = 0, total_cents = 0;
};
Owed owed(db::Conn& db, int limit);

struct QueueRow {
  std::string id, tail, airport, urgency, issue, aircraft, posted_at, status;
  bool email_unconfirmed, on_hold;
  std::optional<std::string> mechanic_name;
  double latitude, longitude;
};
// Open requests newest first after the cursor (posted_at, row id), `limit` + 1 rows.
struct QueuePage {
  std::vector<QueueRow> rows;
  std::vector<std::int64_t> ids;
};
QueuePage queue(db::Conn& db, const std::optional<std::pair<std::string, std::int64_t>>& after, int limit);

// Verified mechanics on duty with where they are and how far they travel, to count who was told.
struct Reach {
  double latitude, longitude;
  std::optional<std::string> radius;
};
std::vector<Reach> reach(db::Conn& db);

struct Found {
  std::string id, tail, airport, aircraft, posted_at, status, payment_status;
  std::optional<std::string> mechanic_name;
};
// Jobs whose tail contains the text or whose airport is the text, and the open jobs of the mechanic
// the text names (the roster's link to them), newest first.
std::vector<Found> find(db::Conn& db, const std::string& text, int limit);

// What the desk keeps on a job beside the job record.
struct DeskParts {
  std::optional<std::string> hold_at;
  std::string hold_reason;
  std::int64_t cancel_fee_cents = 0;
  bool fee_settled = false;
  std::int64_t messages = 0;
  std::optional<std::string> mechanic_name, mechanic_phone;
  // Incident reports filed on the job, whatever their status.
  std::int64_t reports = 0;
};
DeskParts parts(db::Conn& db, std::int64_t job_id);

struct Candidate {
  std::int64_t user_id;
  std::string id, name, phone, home_base, ratings;
};
// Verified mechanics alphabetically, at most `limit`.
std::vector<Candidate> candidates(db::Conn& db, int limit);
std::int64_t verified_total(db::Conn& db);
std::optional<Candidate> verified_mechanic(db::Conn& db, const std::string& public_id);

void freeze(db::Conn& db, std::int64_t job_id, const std::string& reason, const std::string& message,
            const std::string& now);
void release(db::Conn& db, std::int64_t job_id, const std::string& now);
void set_payment(db::Conn& db, std::int64_t job_id, const std::string& payment_status, const std::string& now);
void mark_cancelled(db::Conn& db, std::int64_t job_id, const std::string& now);

// What the card-payment stand-in holds for a job: the mechanic's share of a payment, whether a
// checkout is still open, and the latest completion summary in force.
struct Money {
  std::optional<std::int64_t> mechanic_share_cents;
  bool open_checkout = false;
  std::optional<std::string> signed_off_at;
  std::optional<std::int64_t> record_total_cents;
};
Money money(db::Conn& db, std::int64_t job_id);

}  // namespace umbra::desk::store
