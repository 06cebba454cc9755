#pragma once
// The operator's aircraft overview; listed in the one route table.

#include "core/router.hpp"

namespace umbra::aircraft {

void routes(Router& r);

}  // namespace umbra::aircraft
