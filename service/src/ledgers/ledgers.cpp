/*
 * Works out what each closed-out job came to and adds the jobs up into an earnings or a spend
 * ledger. Small functions each answer one question about a single `JobBook`, and `earnings` and
 * `spend` call them once per job and total the resulting lines. The recorded cost comes from the
 * job's record and the card figures from its payment, so either can be present without the other.
 */
#include "ledgers/ledgers.hpp"

#include <algorithm>

namespace umbra::ledgers {

// The order matters: payment status is tested before price, so a paid or refunded job is not
// reported as awaiting payment. A cancelled job with a price falls through to Direct.
Settlement settlement(const JobBook& b) {
  using jobs::PaymentStatus;
  if (b.payment_status == PaymentStatus::Paid) return Settlement::Card;
  if (b.payment_status == PaymentStatus::Refunded) return Settlement::Refunded;
  // An unpaid job with a price can still be paid by card, so it is not settled yet.
  if (b.budget_cents && b.status != jobs::JobStatus::Cancelled) return Settlement::AwaitingPayment;
  return Settlement::Direct;
}

std::optional<std::int64_t> cost_cents(const JobBook& b) {
  if (!b.record) return std::nullopt;
  return b.record->total_cents;
}

// A result here also guarantees that `b.payment` is set, which `fee_cents` and `held_cents` rely
// on when they dereference it.
std::optional<std::int64_t> paid_cents(const JobBook& b) {
  if (!b.payment || b.payment->refunded_at || b.payment_status != jobs::PaymentStatus::Paid) return std::nullopt;
  return b.payment->amount_cents;
}

std::int64_t fee_cents(const JobBook& b) { return paid_cents(b) ? b.payment->platform_fee_cents : 0; }

// With 10000 recorded and a standing fee of 800 the net is 9200; without a standing card payment
// net equals gross.
std::optional<std::int64_t> net_cents(const JobBook& b) {
  auto gross = cost_cents(b);
  if (!gross) return std::nullopt;
  return *gross - fee_cents(b);
}

std::int64_t held_cents(const JobBook& b) {
  if (!paid_cents(b) || !b.payment->held_for) return 0;
  return b.payment->mechanic_share_cents;
}

// A completion date shorter than ten characters is passed over in favour of the signing date.
// Without a record the posting date is used.
std::string work_date(const JobBook& b) {
  if (!b.record) return b.posted_at.substr(0, 10);
  if (b.record->work_completed_at && b.record->work_completed_at->size() >= 10)
    return b.record->work_completed_at->substr(0, 10);
  return b.record->signed_off_at.substr(0, 10);
}

std::string job_type(const JobBook& b) { return b.record ? b.record->inspection_type : std::string(); }

// Lines point into `reading.jobs`, so the reading must outlive the result and stay unchanged while
// it is in use.
Earnings earnings(const Reading& reading) {
  Earnings e;
  e.truncated = reading.truncated;
  for (const auto& b : reading.jobs) {
    EarningsLine line{&b, cost_cents(b), net_cents(b), fee_cents(b), held_cents(b), settlement(b)};
    ++e.jobs;
    if (line.gross_cents) {
      ++e.jobs_with_amount;
      e.gross_cents += *line.gross_cents;
      // Net is present whenever gross is, so this dereference needs no test of its own.
      e.net_cents += *line.net_cents;
    }
    // Fees are added even for a job with no recorded amount, so total gross less total fees can
    // differ from total net.
    e.fee_cents += line.fee_cents;
    e.held_cents += line.held_cents;
    if (line.settlement == Settlement::Direct) ++e.jobs_settled_directly;
    if (line.settlement == Settlement::Refunded) ++e.jobs_refunded;
    if (line.settlement == Settlement::AwaitingPayment) ++e.jobs_awaiting_payment;
    auto type = job_type(b);
    auto at = std::find_if(e.by_type.begin(), e.by_type.end(), [&](const TypeTotal& t) { return t.type == type; });
    // The insertion may move the vector's storage, so `at` is taken from its return value.
    if (at == e.by_type.end()) at = e.by_type.insert(e.by_type.end(), TypeTotal{type, 0, 0});
    ++at->jobs;
    at->gross_cents += line.gross_cents.value_or(0);
    e.lines.push_back(line);
  }
  return e;
}

// As in `earnings`, the lines borrow from the reading. Recorded and settled totals are
// independent: a job recorded at 50000 but paid outside the platform adds to the first only.
Spend spend(const Reading& reading) {
  Spend s;
  s.truncated = reading.truncated;
  for (const auto& b : reading.jobs) {
    SpendLine line{&b, cost_cents(b), paid_cents(b), settlement(b)};
    ++s.lines_count;
    if (line.total_cents) {
      ++s.lines_with_recorded;
      s.recorded_cents += *line.total_cents;
    }
    s.settled_cents += line.paid_cents.value_or(0);
    if (line.settlement == Settlement::Card) ++s.lines_settled;
    if (line.settlement == Settlement::Refunded) ++s.lines_refunded;
    if (line.settlement == Settlement::AwaitingPayment) ++s.lines_awaiting_payment;
    auto at = std::find_if(s.by_aircraft.begin(), s.by_aircraft.end(),
                           [&](const AircraftTotal& a) { return a.tail == b.tail; });
    if (at == s.by_aircraft.end()) at = s.by_aircraft.insert(s.by_aircraft.end(), AircraftTotal{b.tail, 0, 0});
    ++at->jobs;
    at->total_cents += line.total_cents.value_or(0);
    s.lines.push_back(line);
  }
  // Sorting waits until the totals are complete; aircraft with equal totals keep their order of
  // first appearance.
  std::stable_sort(s.by_aircraft.begin(), s.by_aircraft.end(),
                   [](const AircraftTotal& a, const AircraftTotal& b) { return a.total_cents > b.total_cents; });
  return s;
}

}  // namespace umbra::ledgers
