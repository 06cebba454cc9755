#pragma once
// The desk's business figures: the owner's figures (`GET /admin/metrics`) and the overview's revenue.

#include <nlohmann/json.hpp>

#include "core/db.hpp"
#include "core/router.hpp"

namespace umbra::figures {

void routes(Router& r);
// The overview's `revenue`: what the closed-out jobs came to, from the one reading of completion records.
nlohmann::json overview_revenue(db::Conn& db);

}  // namespace umbra::figures
