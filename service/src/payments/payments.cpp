/*
 * Holds the money rules the checkout routes rely on: the fee split, the test for whether a job can
 * be paid, and the text form of an amount.
 */
#include "payments/payments.hpp"

namespace umbra::payments {

Split split(std::int64_t amount_cents) {
  // Adding 50 before the division rounds halves up: 1005 cents gives 10100 / 100 = 101 fee and 904
  // share.
  std::int64_t fee = (amount_cents * kPlatformFeePercent + 50) / 100;
  return {amount_cents, amount_cents - fee, fee};
}

// Callers read budget_cents and mechanic_id without a check after this passes, so both tests must
// stay.
Status payable(const jobs::Job& job) {
  using jobs::JobStatus;
  using jobs::PaymentStatus;
  if (job.payment_status == PaymentStatus::Paid) return conflict("This job is already paid.");
  if (job.status == JobStatus::Cancelled) return conflict("This job was cancelled, so there is nothing to pay.");
  if (job.payment_status == PaymentStatus::Refunded) return conflict("This job's payment was refunded.");
  if (job.on_hold) return conflict(jobs::kOnHold);
  if (!job.mechanic_id) return conflict("You can pay once a mechanic is on the job.");
  if (!job.budget_cents) return conflict("This job has no price to pay. Agree one with dispatch first.");
  return Status::done();
}

std::string dollars(std::int64_t cents) {
  auto whole = std::to_string(cents / 100);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // Seven digits get commas before positions 1 and 4: 1,234,567.
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
    grouped += whole[i];
  }
  auto rest = cents % 100;
  return "$" + grouped + "." + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace umbra::payments
