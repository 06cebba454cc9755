#pragma once
// The SQL of incident reports.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::incidents::store {

struct Report {
  std::string public_id, category, description, status, at;
};

void add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t reporter_id,
         const std::string& reporter_role, const std::string& category, const std::string& description,
         const std::string& at);
// A job's reports, oldest first: only the reporter's own unless `reporter` is empty (staff).
std::vector<Report> of_job(db::Conn& db, std::int64_t job_id, std::optional<std::int64_t> reporter);

// A report as the desk reads it, with its job and the reporter's account (none once deleted).
struct DeskReport {
  std::int64_t id;
  std::string public_id, job_id, tail, airport, category, status, description, at, reporter_role;
  std::optional<std::string> reporter_name, reporter_email;
  std::optional<std::string> resolved_at;
  std::string resolution_note;
};
// Reports not closed, oldest first, at most `limit` + 1 (the extra one says there are more).
std::vector<DeskReport> open_reports(db::Conn& db, int limit);
// Closed reports, most recently closed first, at most `limit` + 1.
std::vector<DeskReport> closed_reports(db::Conn& db, int limit);
// One report by its public id.
std::optional<DeskReport> find(db::Conn& db, const std::string& public_id);

// Marks an open report as being looked at, keeping the note typed so far; false when it was not open.
bool acknowledge(db::Conn& db, std::int64_t id, const std::string& note, const std::string& now);
// Closes a report that is not closed yet with its note; false when it already was.
bool close(db::Conn& db, std::int64_t id, const std::string& note, std::int64_t by, const std::string& now);

}  // namespace umbra::incidents::store
