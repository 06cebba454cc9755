#pragma once
// The SQL of the business figures: what happened in a window of time (postings, matches,
// payments, reviews) and how things stand now (open jobs, accounts, holds). Nothing here decides.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::figures::store {

// What happened in [from, to).
struct Activity {
  std::int64_t posted = 0, accepted = 0, cancelled = 0;
  // Minutes from posting to a mechanic on the job, for the jobs posted in the window that got one.
  std::vector<double> minutes_to_accept;
  std::int64_t operators_who_posted = 0, repeat_operators = 0;
  // Mechanics put on a job in the window.
  std::int64_t mechanics_active = 0;
  // Card payments made in the window: all of them, those refunded since, and the standing ones' sums.
  std::int64_t payments = 0, refunded = 0, paid_jobs = 0, gmv_cents = 0, fee_cents = 0;
  std::int64_t reviews = 0;
  std::optional<double> average_rating;
};
Activity activity(db::Conn& db, const std::string& from, const std::string& to);

// How things stand now.
struct Standing {
  std::int64_t open_now = 0;
  std::optional<std::string> oldest_open_posted_at;
  std::int64_t operators = 0, mechanics = 0, mechanics_verified = 0;
  std::int64_t frozen_jobs = 0, suspended_mechanics = 0;
};
Standing standing(db::Conn& db);

}  // namespace umbra::figures::store
