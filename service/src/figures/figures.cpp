/*
 * Does the arithmetic behind the business figures, working on a completed reading and plain
 * numbers without touching the database. Missing data travels as an empty optional, so a figure
 * that cannot be worked out stays distinct from zero. The revenue and window totals take a job's
 * cost from the ledgers' rules, and a job without a cost still counts as a job.
 */
#include "figures/figures.hpp"

#include <algorithm>
#include <cmath>

#include "ledgers/ledgers.hpp"
#include "payments/payments.hpp"

namespace umbra::figures {

double round1(double x) {
  // Halves round away from zero. For -0.04 the division yields -0.0, which the next line turns
  // into 0.0.
  double r = std::round(x * 10.0) / 10.0;
  return r == 0.0 ? 0.0 : r;
}

std::optional<double> share(std::int64_t part, std::int64_t whole) {
  if (whole == 0) return std::nullopt;
  return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

std::optional<double> rounded(std::optional<double> pct) {
  if (!pct) return std::nullopt;
  return round1(*pct);
}

std::optional<double> percent(std::int64_t part, std::int64_t whole) { return rounded(share(part, whole)); }

std::optional<double> change(std::optional<double> now, std::optional<double> before) {
  if (!now || !before || *before == 0.0) return std::nullopt;
  return round1((*now - *before) / *before * 100.0);
}

std::int64_t indicative_fee(std::int64_t cents) {
  auto scaled = cents * payments::kPlatformFeePercent;
  // Adding 50 before dividing rounds to the nearest cent: scaled 1250 gives 13, 1249 gives 12.
  // Negatives are mirrored, so -1250 gives -13.
  return scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
}

std::optional<std::int64_t> median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::ranges::sort(values);
  auto n = values.size();
  // Sorted values 3, 4, 8, 10 give (4 + 8) / 2 = 6.
  double mid = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
  return std::llround(mid);
}

std::optional<std::int64_t> average(std::int64_t total_cents, std::int64_t jobs_with_cost) {
  if (jobs_with_cost == 0) return std::nullopt;
  return std::llround(static_cast<double>(total_cents) / static_cast<double>(jobs_with_cost));
}

Revenue revenue(const ledgers::Reading& reading) {
  Revenue r;
  r.truncated = reading.truncated;
  for (const auto& b : reading.jobs) {
    ++r.jobs;
    auto type = ledgers::job_type(b);
    auto at = std::ranges::find_if(r.by_type, [&](const TypeRevenue& t) { return t.type == type; });
    if (at == r.by_type.end()) at = r.by_type.insert(r.by_type.end(), TypeRevenue{type});
    ++at->jobs;
    auto cost = ledgers::cost_cents(b);
    if (!cost) continue;
    ++r.jobs_with_cost;
    r.total_cents += *cost;
    // Reading the record here relies on a cost existing only where there is one. A missing labour
    // or parts amount adds nothing.
    r.labour_cents += b.record->labour_cents.value_or(0);
    r.parts_cents += b.record->parts_cents.value_or(0);
    ++at->jobs_with_cost;
    at->total_cents += *cost;
  }
  // Ties on total and job count keep the order in which the types first appeared.
  std::ranges::stable_sort(r.by_type, [](const TypeRevenue& a, const TypeRevenue& b) {
    if (a.total_cents != b.total_cents) return a.total_cents > b.total_cents;
    return a.jobs > b.jobs;
  });
  // Rounded once, on the total: the sum of fees rounded per job would drift from it.
  r.fee_cents = indicative_fee(r.total_cents);
  return r;
}

Books books(const ledgers::Reading& reading, const std::string& from, const std::string& to) {
  Books out;
  for (const auto& b : reading.jobs) {
    // Times compare as text, so all must share one format. The end is exclusive, so a job closed
    // out exactly on the boundary of two adjoining windows counts only in the later.
    if (!b.closed_out_at || *b.closed_out_at < from || *b.closed_out_at >= to) continue;
    ++out.closed_out;
    auto cost = ledgers::cost_cents(b);
    if (!cost) {
      ++out.without_cost;
      continue;
    }
    out.recorded_cents = out.recorded_cents.value_or(0) + *cost;
    if (ledgers::settlement(b) == ledgers::Settlement::Direct) out.leakage_cents += *cost;
  }
  return out;
}

}  // namespace umbra::figures
