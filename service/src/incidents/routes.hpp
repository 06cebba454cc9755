#pragma once
// Incident reports on a job: the reporter's list and a new report.

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/router.hpp"

namespace umbra::incidents {

void routes(Router& r);
// Once per store: the demo reports, one open (a safety report), one acknowledged, one closed.
Status seed_demo(db::Conn& db);

}  // namespace umbra::incidents
