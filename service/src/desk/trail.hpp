#pragma once
// The audit trail as every route writes it. A change made by staff, on the desk or through an
// ordinary job route, is one row written in the request's write transaction, so a change that is
// refused or fails leaves neither the change nor a row.

#include <string>

#include "core/db.hpp"
#include "core/roles.hpp"
#include "jobs/jobs.hpp"

namespace umbra::desk {

// The row of a change `staff` made to `job`: what was done (`label`), whether it is of high impact,
// and the sentence that says it.
void audit_job(db::Conn& db, const User& staff, const jobs::Job& job, std::string label, std::string summary,
               bool high_impact);

}  // namespace umbra::desk
