#pragma once
// The mechanic's alert list; the service lists it in its one route table.

#include "core/router.hpp"

namespace umbra::alerts {

void routes(Router& r);

}  // namespace umbra::alerts
