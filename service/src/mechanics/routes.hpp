#pragma once
// The public mechanic profile; the service lists the route in its one route table.

#include "core/router.hpp"

namespace umbra::mechanics {

void routes(Router& r);
// Payout set-up and the identity check: the mechanic's start and the pages standing in for the hosted ones.
void hosted_routes(Router& r);

}  // namespace umbra::mechanics
