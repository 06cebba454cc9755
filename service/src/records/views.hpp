#pragma once
// What the people on a job see of its completion records.

#include <nlohmann/json.hpp>

#include "core/roles.hpp"
#include "jobs/jobs.hpp"
#include "records/store.hpp"

namespace umbra::records {

nlohmann::json record_view(const store::Record& r, const User& viewer, const jobs::Job& job);

}  // namespace umbra::records
