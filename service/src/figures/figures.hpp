#pragma once
// Rules of the desk's business figures: what completed jobs came to (the revenue panel), the
// owner's figures for a window compared with the window before, and how each is rounded. Money is
// whole cents throughout; percentages are rounded to one decimal; a change against an empty
// previous window is nothing, never infinite. No SQL and no HTTP.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledgers/store.hpp"

namespace umbra::figures {

// The owner's figures cover this many days, compared with the same number of days before.
inline constexpr int kWindowDays = 30;
// The revenue panel reads at most this many closed-out jobs, the most recent first.
inline constexpr std::size_t kRevenueLimit = 100'000;

// x rounded to one decimal, with a negative zero made plain zero.
double round1(double x);
// 100 · part / whole, unrounded (for comparing); nothing when whole is 0.
std::optional<double> share(std::int64_t part, std::int64_t whole);
// The same to one decimal, as shown.
std::optional<double> percent(std::int64_t part, std::int64_t whole);
// An unrounded percentage to one decimal.
std::optional<double> rounded(std::optional<double> pct);
// The change from `before` to `now` in percent of `before`, to one decimal; nothing when either is
// missing or `before` is 0.
std::optional<double> change(std::optional<double> now, std::optional<double> before);
// The platform's indicative fee on an amount, at the nominal rate, rounded once (halves up).
std::int64_t indicative_fee(std::int64_t cents);
// The middle value (the mean of the two middle ones for an even count), rounded to a whole; nothing when empty.
std::optional<std::int64_t> median(std::vector<double> values);

// Revenue from completed jobs: the jobs of one reading with the cost of their current record.
struct TypeRevenue {
  std::string type;  // empty for ordinary work
  std::int64_t jobs = 0, jobs_with_cost = 0, total_cents = 0;
};
struct Revenue {
  std::int64_t jobs = 0, jobs_with_cost = 0, total_cents = 0, labour_cents = 0, parts_cents = 0;
  std::vector<TypeRevenue> by_type;  // by total, most first
  std::int64_t fee_cents = 0;        // indicative: on the recorded total, not on settled payments
  bool truncated = false;
};
Revenue revenue(const ledgers::Reading& reading);
// Total over the jobs with a cost; nothing when none has one.
std::optional<std::int64_t> average(std::int64_t total_cents, std::int64_t jobs_with_cost);

// What the closed-out jobs of one window came to, from the one reading.
struct Books {
  std::int64_t closed_out = 0, without_cost = 0;
  std::optional<std::int64_t> recorded_cents;  // nothing when no job of the window has a cost
  std::int64_t leakage_cents = 0;              // recorded work on jobs settled outside the platform
};
// The jobs of `reading` first closed out in [from, to).
Books books(const ledgers::Reading& reading, const std::string& from, const std::string& to);

}  // namespace umbra::figures
