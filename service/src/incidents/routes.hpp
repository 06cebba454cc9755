#pragma once
// Incident reports on a job: the reporter's list and a new report.

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/router.hpp"

namespace umbra::incidents {

void routes(Router& r);
// Once per store: one open report from the demo operator.
Status seed_demo(db::Conn& db);

}  // namespace umbra::incidents
