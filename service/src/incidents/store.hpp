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

}  // namespace umbra::incidents::store
