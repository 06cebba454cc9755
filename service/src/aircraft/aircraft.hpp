#pragma once
// Rules of the operator's aircraft overview: one entry per tail from the one reading of the books,
// the recurring directives recorded through the platform (a directive recorded again on a later job
// replaces the earlier one) and whether each is overdue by date. No SQL and no HTTP.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledgers/store.hpp"

namespace umbra::aircraft {

// The overview reads the operator's most recent this many jobs.
inline constexpr std::size_t kJobsRead = 200;

inline const std::string kScopeNotice =
    "This gathers only what went through Umbra Vazovodo: the jobs you posted here and what mechanics recorded "
    "when they closed them out. Your aircraft's own logs remain the full record.";

struct Directive {
  std::string id, ad_number, description;
  std::optional<std::string> method;
  // Calendar dates ("YYYY-MM-DD"), not moments.
  std::optional<std::string> complied_at, next_due_at;
  std::optional<double> next_due_hours;
  // Next-due hours stored as free text that is not a number, shown as it was typed.
  std::optional<std::string> next_due_text;
  bool recurring = false;
  bool overdue_by_date = false;
  std::string request_id;
};

struct Aircraft {
  std::string tail, make_model;
  std::int64_t jobs = 0, costed_jobs = 0, total_cents = 0;
  std::optional<std::string> last_worked_at;
  std::optional<double> latest_time_in_service;
  std::vector<Directive> upcoming;  // recurring directives only
  bool overdue() const;
};

struct Overview {
  std::vector<Aircraft> aircraft;  // those with an overdue directive first, then by latest job
  bool truncated = false;
};

// The overview of an operator's jobs read by posting, as of the UTC date `today` ("YYYY-MM-DD").
Overview overview(const ledgers::Reading& reading, const std::string& today);

// The stored next-due hours as a number when it is one ("150", "150.5"); empty for other text.
std::optional<double> hours_value(const std::string& text);

}  // namespace umbra::aircraft
