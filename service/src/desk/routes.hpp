#pragma once
// The desk's route group: the overview, one job and every intervention on it, the audit trail.

#include <nlohmann/json.hpp>

#include "core/http.hpp"
#include "core/router.hpp"

namespace umbra::desk {

void routes(Router& r);
// The mechanic roster's actions.
void roster_routes(Router& r);
// Adds the overview's `roster` and `faaRecheck`, read with its `tab`, `search` and `r`; a query
// that cannot be read is refused.
Status add_roster(Ctx& ctx, nlohmann::json& overview);
// Reports filed on jobs: the open ones oldest first, acknowledged and closed with a note.
void report_routes(Router& r);
// Every job conversation, newest first, for the overview.
void conversation_routes(Router& r);
// Looking an account up by e-mail, and the support actions on it.
void support_routes(Router& r);

}  // namespace umbra::desk
