#pragma once
// The one reading of what each job came to: its current completion record (a correction replaces the
// record it supersedes, cost and directives alike) with the card payment beside it. The aircraft
// overview, the ledgers and their CSV files, and the desk's revenue figures all read jobs through
// `read`, so every total is made from the same lines. SQL only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db.hpp"
#include "jobs/jobs.hpp"
#include "records/store.hpp"

namespace umbra::ledgers {

// A card payment as recorded when the operator paid.
struct Payment {
  std::int64_t amount_cents = 0, mechanic_share_cents = 0, platform_fee_cents = 0;
  std::string paid_at;
  std::optional<std::string> refunded_at;
  // The mechanic whose payouts were not ready when the card was charged, until they become ready.
  std::optional<std::int64_t> held_for;
  std::optional<std::string> released_at;
};

// One job as the books read it.
struct JobBook {
  std::int64_t job_id = 0;
  std::string job_public_id, tail, airport, make_model;
  std::int64_t operator_id = 0;
  // The operator's company name as posted, else the operator's own name.
  std::string operator_name;
  std::optional<std::int64_t> mechanic_id;
  // The mechanic on the job, else the signer of its current record; empty with neither.
  std::string mechanic_name;
  jobs::JobStatus status = jobs::JobStatus::Submitted;
  jobs::PaymentStatus payment_status = jobs::PaymentStatus::Unpaid;
  std::optional<std::int64_t> budget_cents;
  std::string posted_at;
  // When the job was first closed out (its first record's signing); empty while it is not.
  std::optional<std::string> closed_out_at;
  // The current record with its directives; empty while the job is not closed out.
  std::optional<records::store::Record> record;
  std::optional<Payment> payment;
};

// Whose jobs are read.
enum class Side { Operator, Mechanic, Everyone };
// Which of them: the closed-out ones (the ledgers) or every posted job (the aircraft overview).
enum class Which { ClosedOut, Posted };

struct Scope {
  Side side = Side::Everyone;
  // The operator (their posted jobs) or the mechanic (the jobs whose current record they signed).
  std::int64_t user_id = 0;
  Which which = Which::ClosedOut;
  // The most recent this many jobs are read: by first close-out for ClosedOut, by posting for Posted.
  std::size_t limit = 500;
  // With ClosedOut: only jobs first closed out at or after this time (the desk's figures for a window).
  std::optional<std::string> closed_since;

  static Scope of_operator(std::int64_t id, Which which, std::size_t limit) {
    return {Side::Operator, id, which, limit, std::nullopt};
  }
  static Scope of_mechanic(std::int64_t id, std::size_t limit) {
    return {Side::Mechanic, id, Which::ClosedOut, limit, std::nullopt};
  }
  static Scope everyone(std::size_t limit, std::optional<std::string> closed_since = std::nullopt) {
    return {Side::Everyone, 0, Which::ClosedOut, limit, std::move(closed_since)};
  }
};

struct Reading {
  // Most recent first.
  std::vector<JobBook> jobs;
  // More jobs matched than `limit`; only the most recent are in `jobs`.
  bool truncated = false;
};

// The jobs of the scope, each with its current record and payment.
Reading read(db::Conn& db, const Scope& scope);

}  // namespace umbra::ledgers
