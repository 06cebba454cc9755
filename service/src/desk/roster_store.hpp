#pragma once
// The SQL of the mechanic roster: its pages and counts, the re-check list, and the changes a
// dispatcher makes to a mechanic. Each change repeats the state it expects, so of two dispatchers
// acting at once only one changes anything. Nothing here decides anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "desk/roster.hpp"

namespace umbra::desk::store {

// The condition a mechanic `m` meets to be in the tab; the waiting tab's is also what the
// overview's count of mechanics to approve counts.
const char* tab_condition(Tab tab);

struct RosterRow {
  std::int64_t row_id = 0;
  std::string id, full_name;
  // The name on the ID only once the ID check has passed (here and in Subject).
  std::optional<std::string> verified_name, last_note;
  bool available = false, suspended = false;
  std::optional<std::string> suspended_reason;
  std::int64_t duplicates = 0, review_count = 0;
  double review_avg = 0;
  std::string joined_at, home_base, ratings;
  bool is_ia = false;
  std::string verification, id_verification, certificate;
  std::optional<std::string> check_status, check_note;
  // The register's row for the certificate, and whether an earlier import listed it.
  std::optional<std::string> airman_name, airman_ratings;
  bool listed_before = false;
};
// One page of the tab (and search) after the cursor, `limit` + 1 rows: the waiting tab oldest first
// (it is a queue), the others newest first.
std::vector<RosterRow> roster_page(db::Conn& db, const RosterQuery& query, int limit);

struct RosterCounts {
  std::int64_t pending = 0, verified = 0, suspended = 0, rejected = 0, all = 0;
  std::int64_t of(Tab tab) const;
};
// Mechanics per tab, answering the search when one is given.
RosterCounts roster_counts(db::Conn& db, const std::optional<std::string>& search);

struct Recheck {
  std::string id, name, home_base;
  std::optional<std::string> flagged_at;
};
// Approved mechanics flagged by the register and not suspended, longest flagged first.
std::vector<Recheck> rechecks(db::Conn& db, int limit);

// A mechanic a dispatcher acts on.
struct Subject {
  std::int64_t user_id = 0;
  std::string id, full_name;
  std::optional<std::string> verified_name;
  std::string verification, certificate, cert_key;
  bool suspended = false, flagged = false;
};
std::optional<Subject> subject(db::Conn& db, const std::string& public_id);

// Each answers whether it changed anything: a decision only for a mechanic still PENDING, a
// suspension only for one not suspended, lifting only a suspension, clearing only a flag.
bool decide(db::Conn& db, std::int64_t user_id, const std::string& status, const std::string& note);
bool suspend(db::Conn& db, std::int64_t user_id, const std::string& reason, const std::string& note,
             const std::string& now);
bool lift_suspension(db::Conn& db, std::int64_t user_id, const std::string& note);
bool clear_flag(db::Conn& db, std::int64_t user_id, const std::string& note);
void record_check(db::Conn& db, std::int64_t user_id, const std::string& status, const std::string& note,
                  const std::string& now);

}  // namespace umbra::desk::store
