/*
 * Shapes the revenue panel and the owner's metrics as JSON. For the metrics, each window is first
 * reduced to the same set of comparable figures, and the change between the two is taken from
 * those before percentages are rounded for display. Figures describing the present, such as open
 * jobs and account totals, come from the standing and have no change. Anything that cannot be
 * worked out goes out as null, not zero.
 */
#include "figures/views.hpp"

#include <cmath>

#include "core/clock.hpp"
#include "payments/payments.hpp"

namespace umbra::figures {

using json = nlohmann::json;

namespace {

// Unlike a zero, null tells the reader that there was nothing to work the figure out from.
template <typename T>
json or_null(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

// The figures that are compared with the previous window, unrounded (nothing where a figure is missing).
struct Compared {
  std::optional<double> posted, fill_rate, median_mins, gmv, fee, take_rate, average_order, active, cancelled, refunded;
};

std::optional<double> as_number(std::optional<std::int64_t> v) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v);
}

// Both windows go through this one function, so a figure cannot be defined differently on the two
// sides of a comparison. The result is filled by position: its values must follow the order of the
// fields in Compared, and since most share a type, a swap would compile unnoticed.
Compared compared(const Window& w) {
  const auto& a = w.activity;
  std::optional<double> take_rate;
  // Platform fees as a share of all recorded work, including work settled outside the platform.
  // Fees of 500 cents on 10000 recorded give 5 percent; without recorded work there is no rate.
  if (w.books.recorded_cents && *w.books.recorded_cents > 0) take_rate = share(a.fee_cents, *w.books.recorded_cents);
  std::optional<std::int64_t> average_order;
  if (a.paid_jobs > 0)
    average_order = std::llround(static_cast<double>(a.gmv_cents) / static_cast<double>(a.paid_jobs));
  return {static_cast<double>(a.posted),
          share(a.accepted, a.posted),
          as_number(median(a.minutes_to_accept)),
          static_cast<double>(a.gmv_cents),
          static_cast<double>(a.fee_cents),
          take_rate,
          as_number(average_order),
          static_cast<double>(a.mechanics_active),
          share(a.cancelled, a.posted),
          share(a.refunded, a.payments)};
}

}  // namespace

json revenue_json(const Revenue& r) {
  json by_type = json::array();
  for (const auto& t : r.by_type)
    by_type.push_back({{"inspectionType", t.type.empty() ? json(nullptr) : json(t.type)},
                       {"jobs", t.jobs},
                       {"totalCents", t.total_cents},
                       {"averageCents", or_null(average(t.total_cents, t.jobs_with_cost))}});
  return json{{"summary",
               {{"jobs", r.jobs},
                {"jobsWithCost", r.jobs_with_cost},
                {"totalCents", r.total_cents},
                {"labourCents", r.labour_cents},
                {"partsCents", r.parts_cents},
                {"averageCents", or_null(average(r.total_cents, r.jobs_with_cost))}}},
              {"byType", by_type},
              {"feeCents", r.fee_cents}};
}

json metrics_json(const Window& now, const Window& before, const store::Standing& standing, std::int64_t now_ms) {
  const auto& a = now.activity;
  auto c = compared(now);
  auto p = compared(before);
  // Whole hours, rounded up: a job that has waited 24 hours and a minute reads 25, so the desk's
  // "more than 24 hours" alert, which compares this number, holds exactly when the wait does.
  std::optional<std::int64_t> oldest_hours;
  // An absent or unparsable time leaves the hours null. A posting time later than now_ms counts as
  // no wait, and a wait of exactly 24 hours reads 24, because adding one millisecond less than an
  // hour only lifts a started hour.
  if (standing.oldest_open_posted_at)
    if (auto at = clock::parse_iso(*standing.oldest_open_posted_at))
      oldest_hours = (std::max<std::int64_t>(0, now_ms - *at) + clock::kHour - 1) / clock::kHour;
  std::optional<double> rating;
  // Ratings keep two decimals, unlike the percentages: 4.666 becomes 467 / 100 = 4.67.
  if (a.average_rating) rating = std::round(*a.average_rating * 100.0) / 100.0;
  // The window's figures come from its activity and books, while openNow, oldestOpenHours, the
  // account totals and the held and suspended counts describe this moment. The two kinds stand
  // side by side, so openNow can exceed posted when older jobs still wait.
  json current{{"liquidity",
                {{"posted", a.posted},
                 {"accepted", a.accepted},
                 {"fillRatePct", or_null(rounded(c.fill_rate))},
                 {"medianTimeToAcceptMins", or_null(median(a.minutes_to_accept))},
                 {"openNow", standing.open_now},
                 {"oldestOpenHours", or_null(oldest_hours)}}},
               {"money",
                {{"gmvCents", a.gmv_cents},
                 {"paidJobs", a.paid_jobs},
                 {"platformFeeCents", a.fee_cents},
                 {"takeRatePct", or_null(rounded(c.take_rate))},
                 {"avgOrderValueCents", a.paid_jobs > 0 ? json(std::llround(static_cast<double>(a.gmv_cents) /
                                                                            static_cast<double>(a.paid_jobs)))
                                                        : json(nullptr)},
                 {"leakageCents", now.books.leakage_cents},
                 {"recordedWorkCents", or_null(now.books.recorded_cents)}}},
               {"marketplace",
                {{"repeatRatePct", or_null(percent(a.repeat_operators, a.operators_who_posted))},
                 {"repeatOperators", a.repeat_operators},
                 {"operatorsWhoPosted", a.operators_who_posted},
                 {"operators", standing.operators},
                 {"mechanicsVerified", standing.mechanics_verified},
                 {"mechanics", standing.mechanics},
                 {"mechanicsActive", a.mechanics_active}}},
               {"quality",
                {{"cancelledPct", or_null(rounded(c.cancelled))},
                 {"refundedPct", or_null(rounded(c.refunded))},
                 {"avgRating", or_null(rating)},
                 {"reviews", a.reviews},
                 {"frozenJobs", standing.frozen_jobs},
                 {"suspendedMechanics", standing.suspended_mechanics},
                 {"closedOutWithoutCost", now.books.without_cost},
                 {"closedOutTotal", now.books.closed_out}}}};
  // Changes are relative, even for figures that are percentages themselves: a fill rate going from
  // 50 to 60 is a change of 20.0, not 10. A previous value of zero gives null, so the first
  // postings after an empty window show no change. The keys repeat those under now, which lets
  // each change be matched to its figure.
  json changes{{"posted", or_null(change(c.posted, p.posted))},
               {"fillRatePct", or_null(change(c.fill_rate, p.fill_rate))},
               {"medianTimeToAcceptMins", or_null(change(c.median_mins, p.median_mins))},
               {"gmvCents", or_null(change(c.gmv, p.gmv))},
               {"platformFeeCents", or_null(change(c.fee, p.fee))},
               {"takeRatePct", or_null(change(c.take_rate, p.take_rate))},
               {"avgOrderValueCents", or_null(change(c.average_order, p.average_order))},
               {"mechanicsActive", or_null(change(c.active, p.active))},
               {"cancelledPct", or_null(change(c.cancelled, p.cancelled))},
               {"refundedPct", or_null(change(c.refunded, p.refunded))}};
  return json{
      {"windowDays", kWindowDays}, {"feePct", payments::kPlatformFeePercent}, {"now", current}, {"change", changes}};
}

}  // namespace umbra::figures
