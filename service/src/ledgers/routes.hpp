#pragma once
// The mechanic's earnings and the operator's spend: summaries, ledgers and CSV files; listed in the
// one route table.

#include "core/router.hpp"

namespace umbra::ledgers {

void routes(Router& r);

}  // namespace umbra::ledgers
