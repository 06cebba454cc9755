/*
 * Renders already computed earnings and spend as JSON, and names job types and settlements in
 * words. No totals are worked out here: the sums and counts come straight from `Earnings` and
 * `Spend`, and each has a short summary form and a full ledger form. Ledger lines reach their job
 * through `l.job`, so the jobs behind it must outlive the call. The JSON carries type codes and
 * payment status names, while the label functions return readable text.
 */
#include "ledgers/views.hpp"

#include "core/http.hpp"
#include "payments/payments.hpp"

namespace umbra::ledgers {

namespace {

// Ordinary work has an empty type and becomes JSON null; a code such as ANNUAL passes through as
// it is.
nlohmann::json type_value(const std::string& type) {
  return type.empty() ? nlohmann::json(nullptr) : nlohmann::json(type);
}

// When the line's job was closed out; the work date the mechanic recorded travels beside it.
std::string line_date(const JobBook& b) { return b.closed_out_at.value_or(b.posted_at); }

}  // namespace

// A code without a case here is shown raw, so a new job type needs its own line to read well.
std::string line_type_label(const std::string& type) {
  if (type.empty()) return "Maintenance";
  if (type == "ANNUAL") return "Annual inspection";
  if (type == "HUNDRED_HOUR") return "100-hour inspection";
  if (type == "PROGRESSIVE") return "Progressive inspection";
  return type;
}

// `Direct` breaks out to the final return, which also gives a value outside the enum a defined
// result.
std::string settlement_label(Settlement s) {
  switch (s) {
    case Settlement::Card:
      return "Paid by card";
    case Settlement::Refunded:
      return "Card payment refunded";
    case Settlement::AwaitingPayment:
      return "Awaiting payment";
    case Settlement::Direct:
      break;
  }
  return "Settled directly";
}

// The percentage is the current constant, not a rate derived from the fee and gross sums beside
// it.
nlohmann::json earnings_summary_view(const Earnings& e) {
  return {{"grossCents", e.gross_cents},
          {"feeCents", e.fee_cents},
          {"netCents", e.net_cents},
          {"jobs", e.jobs},
          {"jobsWithAmount", e.jobs_with_amount},
          {"feePct", payments::kPlatformFeePercent}};
}

// Gross and net go through `or_null` because a job may have no known amount, which must not look
// like zero; fee and held are plain numbers.
nlohmann::json earnings_ledger_view(const Earnings& e) {
  // Starting from `array()` makes an empty ledger serialise as `[]`; a default JSON value would
  // give null.
  auto lines = nlohmann::json::array();
  for (const auto& l : e.lines)
    lines.push_back({{"jobId", l.job->job_public_id},
                     {"date", line_date(*l.job)},
                     {"workDate", work_date(*l.job)},
                     {"tail", l.job->tail},
                     {"inspectionType", type_value(job_type(*l.job))},
                     {"counterparty", l.job->operator_name},
                     {"grossCents", or_null(l.gross_cents)},
                     {"feeCents", l.fee_cents},
                     {"netCents", or_null(l.net_cents)},
                     {"heldCents", l.held_cents},
                     {"paymentStatus", jobs::kPaymentNames.name(l.job->payment_status)}});
  auto by_type = nlohmann::json::array();
  for (const auto& t : e.by_type)
    by_type.push_back({{"inspectionType", type_value(t.type)}, {"jobs", t.jobs}, {"grossCents", t.gross_cents}});
  return {{"totals",
           {{"jobs", e.jobs},
            {"jobsWithAmount", e.jobs_with_amount},
            {"grossCents", e.gross_cents},
            {"feeCents", e.fee_cents},
            {"netCents", e.net_cents},
            {"heldCents", e.held_cents},
            {"jobsSettledDirectly", e.jobs_settled_directly},
            {"jobsRefunded", e.jobs_refunded},
            {"jobsAwaitingPayment", e.jobs_awaiting_payment}}},
          {"feePct", payments::kPlatformFeePercent},
          {"lines", lines},
          {"byType", by_type},
          {"truncated", e.truncated}};
}

// `lines` is a count here, but in the ledger view the top-level `lines` is the array and the count
// sits at `totals.lines`.
nlohmann::json spend_summary_view(const Spend& s) {
  return {{"lines", s.lines_count},
          {"recordedCents", s.recorded_cents},
          {"settledCents", s.settled_cents},
          {"linesRefunded", s.lines_refunded}};
}

// Mirrors the earnings ledger from the operator's side: the counterparty is the mechanic, the
// airport is added, and the recorded total stands apart from what was paid, either of which may be
// absent.
nlohmann::json spend_ledger_view(const Spend& s) {
  auto lines = nlohmann::json::array();
  for (const auto& l : s.lines)
    lines.push_back({{"jobId", l.job->job_public_id},
                     {"date", line_date(*l.job)},
                     {"workDate", work_date(*l.job)},
                     {"tail", l.job->tail},
                     {"airport", l.job->airport},
                     {"inspectionType", type_value(job_type(*l.job))},
                     {"counterparty", l.job->mechanic_name},
                     {"totalCents", or_null(l.total_cents)},
                     {"paidCents", or_null(l.paid_cents)},
                     {"paymentStatus", jobs::kPaymentNames.name(l.job->payment_status)}});
  // Grouped by tail in the order `Spend` supplies; nothing is sorted here.
  auto by_aircraft = nlohmann::json::array();
  for (const auto& a : s.by_aircraft)
    by_aircraft.push_back({{"tail", a.tail}, {"jobs", a.jobs}, {"totalCents", a.total_cents}});
  return {{"totals",
           {{"lines", s.lines_count},
            {"linesWithRecorded", s.lines_with_recorded},
            {"recordedCents", s.recorded_cents},
            {"settledCents", s.settled_cents},
            {"linesSettled", s.lines_settled},
            {"linesRefunded", s.lines_refunded},
            {"linesAwaitingPayment", s.lines_awaiting_payment}}},
          {"byAircraft", by_aircraft},
          {"lines", lines},
          {"truncated", s.truncated}};
}

}  // namespace umbra::ledgers
