#pragma once
// What the desk sees, as JSON: the overview's parts, one job with its money and candidates, and
// the audit trail.

#include <nlohmann/json.hpp>
#include <vector>

#include "core/db.hpp"
#include "desk/desk.hpp"
#include "desk/store.hpp"
#include "jobs/jobs.hpp"

namespace umbra::desk {

nlohmann::json owed_json(const store::Owed& owed);
nlohmann::json found_json(const std::vector<store::Found>& rows);
// The open requests with how many mechanics each one reaches.
// Where a mechanic on duty is and how far they travel, in miles.
struct Reach {
  double latitude, longitude, radius_miles;
};
std::vector<Reach> read_reach(const std::vector<store::Reach>& rows);
nlohmann::json queue_rows_json(const std::vector<store::QueueRow>& rows, const std::vector<Reach>& reach);
// One job as the desk sees it (`GET /admin/jobs/{id}`).
nlohmann::json desk_job_json(db::Conn& db, const jobs::Job& job);
nlohmann::json audit_json(const std::vector<store::AuditRow>& rows, bool truncated);

}  // namespace umbra::desk
