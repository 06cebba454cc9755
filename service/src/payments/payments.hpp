#pragma once
// Rules of card payments: when a job may be paid, how long a checkout link lives, and how a
// payment is split between the mechanic and the platform. No SQL and no HTTP.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "jobs/jobs.hpp"

namespace umbra::payments {

// A checkout link is good for half an hour, once.
inline constexpr std::int64_t kCheckoutLifeMs = std::int64_t{30} * 60 * 1000;
// The platform keeps a tenth of each card payment; the rest goes to the mechanic.
inline constexpr std::int64_t kPlatformFeePercent = 10;

struct Split {
  std::int64_t amount_cents, mechanic_share_cents, platform_fee_cents;
};
// The fee is rounded to the nearest cent, halves up; the mechanic's share is the remainder.
Split split(std::int64_t amount_cents);

// Done when the job can be paid by card now; otherwise a conflict with a sentence to show.
Status payable(const jobs::Job& job);

// "$1,234.50".
std::string dollars(std::int64_t cents);

}  // namespace umbra::payments
