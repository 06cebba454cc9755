#pragma once
// The public mechanic profile; the service lists the route in its one route table.

#include "core/router.hpp"

namespace umbra::mechanics {

void routes(Router& r);

}  // namespace umbra::mechanics
