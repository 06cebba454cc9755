#pragma once
// Rules of the books: what one job came to for each side (gross, fee, net, held, paid), how it was
// settled, and the ledgers and summaries made from the lines of one reading, so that every total is
// the sum of the lines shown. No SQL and no HTTP.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledgers/store.hpp"

namespace umbra::ledgers {

// The ledgers show the most recent 500 closed-out jobs; their totals and CSV cover the same jobs.
inline constexpr std::size_t kLedgerLimit = 500;

// How a closed-out job's money went.
enum class Settlement {
  Card,             // paid by card through the platform
  Refunded,         // paid by card, then refunded
  AwaitingPayment,  // has a price and may still be paid by card
  Direct,           // settled between the two sides outside the platform
};
Settlement settlement(const JobBook& b);

// What the work came to as recorded on the current record; empty when no amount was recorded.
std::optional<std::int64_t> cost_cents(const JobBook& b);
// The platform's fee: taken only on a card payment that stands (0 otherwise).
std::int64_t fee_cents(const JobBook& b);
// Gross less fee; empty when no amount was recorded.
std::optional<std::int64_t> net_cents(const JobBook& b);
// The mechanic's share of a card payment not yet sent to them (0 unless held and not refunded).
std::int64_t held_cents(const JobBook& b);
// The card payment that stands (not refunded); empty otherwise.
std::optional<std::int64_t> paid_cents(const JobBook& b);
// The date the mechanic recorded for the work ("YYYY-MM-DD"), else the UTC date of signing.
std::string work_date(const JobBook& b);
// The job type of the current record; empty for ordinary work.
std::string job_type(const JobBook& b);

struct EarningsLine {
  const JobBook* job;
  std::optional<std::int64_t> gross_cents, net_cents;
  std::int64_t fee_cents, held_cents;
  Settlement settlement;
};
struct TypeTotal {
  std::string type;  // empty for ordinary work
  std::int64_t jobs = 0, gross_cents = 0;
};
struct Earnings {
  std::vector<EarningsLine> lines;
  std::int64_t jobs = 0, jobs_with_amount = 0, gross_cents = 0, fee_cents = 0, net_cents = 0, held_cents = 0;
  std::int64_t jobs_settled_directly = 0, jobs_refunded = 0, jobs_awaiting_payment = 0;
  std::vector<TypeTotal> by_type;  // in order of first appearance
  bool truncated = false;
};
// The mechanic's earnings from a reading of the jobs they closed out.
Earnings earnings(const Reading& reading);

struct SpendLine {
  const JobBook* job;
  std::optional<std::int64_t> total_cents, paid_cents;
  Settlement settlement;
};
struct AircraftTotal {
  std::string tail;
  std::int64_t jobs = 0, total_cents = 0;
};
struct Spend {
  std::vector<SpendLine> lines;
  std::int64_t lines_count = 0, lines_with_recorded = 0, recorded_cents = 0, settled_cents = 0;
  std::int64_t lines_settled = 0, lines_refunded = 0, lines_awaiting_payment = 0;
  std::vector<AircraftTotal> by_aircraft;  // by spend, most first
  bool truncated = false;
};
// The operator's spend from a reading of their closed-out jobs.
Spend spend(const Reading& reading);

}  // namespace umbra::ledgers
