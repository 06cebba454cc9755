#pragma once
// The SQL of completion records and the directives filed with them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::records::store {

struct Directive {
  std::string ad_number, method, description;
  bool recurring = false;
  std::optional<std::string> next_due_at, next_due_at_hours;
};

struct Record {
  std::int64_t id = 0;
  std::string public_id;
  std::int64_t job_id = 0, mechanic_id = 0;
  std::string summary, inspection_type;
  std::optional<double> aircraft_time_in_service;
  std::optional<std::string> work_completed_at;
  std::string signed_off_at, performed_by_name;
  std::optional<double> hours_labor;
  std::optional<std::string> parts_used;
  std::optional<std::int64_t> labour_cents, parts_cents, total_cents;
  std::string approver_name, approver_certificate;
  bool approver_held_ia = false;
  std::optional<std::int64_t> supersedes_id, superseded_by_id;
  std::optional<std::string> correction_reason;
  std::vector<Directive> directives;
};

// Adds a record with its directives; when it supersedes another, marks that one superseded.
// Gives the new row id, or nullopt when the record it supersedes was superseded already.
std::optional<std::int64_t> add(db::Conn& db, const Record& r);
// Whether the job has any record.
bool filed(db::Conn& db, std::int64_t job_id);
// Marks the job closed out; false when it already was.
bool mark_closed_out(db::Conn& db, std::int64_t job_id, const std::string& now);
// One record of the job by its public id, with its directives.
std::optional<Record> find(db::Conn& db, std::int64_t job_id, const std::string& public_id);
// Every record of the job, superseded ones included, in the order they were signed.
std::vector<Record> for_job(db::Conn& db, std::int64_t job_id);

// The columns of a record under a table alias, in the order read_record reads them from `first` on;
// other domains that read records in their own queries (the books) use the same pair.
std::string record_columns(const std::string& alias);
Record read_record(const db::Stmt& st, int first);
// The same for a directive row (without its record id).
std::string directive_columns(const std::string& alias);
Directive read_directive(const db::Stmt& st, int first);

}  // namespace umbra::records::store
