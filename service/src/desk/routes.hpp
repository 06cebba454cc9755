#pragma once
// The desk's route group: the overview, one job and every intervention on it, the audit trail.

#include "core/router.hpp"

namespace umbra::desk {

void routes(Router& r);

}  // namespace umbra::desk
