#pragma once
// The job route groups; the service lists them in its one route table.

#include "core/router.hpp"

namespace umbra::jobs {

// Post, the board, own jobs, one job, activity.
void job_routes(Router& r);
// What people do to a job: accept, answer, choose, move it along, arrival time, position, cancel.
void action_routes(Router& r);

}  // namespace umbra::jobs
