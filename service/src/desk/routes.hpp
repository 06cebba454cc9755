#pragma once
// The desk's route group: the overview, one job and every intervention on it, the audit trail.

#include "core/router.hpp"

namespace umbra::desk {

void routes(Router& r);
// Reports filed on jobs: the open ones oldest first, acknowledged and closed with a note.
void report_routes(Router& r);
// Every job conversation, newest first, for the overview.
void conversation_routes(Router& r);
// Looking an account up by e-mail, and the support actions on it.
void support_routes(Router& r);

}  // namespace umbra::desk
