#pragma once
// Card payments: starting a checkout and the hosted checkout page; listed in the one route table.

#include "core/router.hpp"

namespace umbra::payments {

void routes(Router& r);

}  // namespace umbra::payments
