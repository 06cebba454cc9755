#pragma once
// Airport suggestions; the service lists the route in its one route table.

#include "core/router.hpp"

namespace umbra::airports {

void routes(Router& r);

}  // namespace umbra::airports
