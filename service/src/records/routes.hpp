#pragma once
// Completion records of a job; listed in the one route table.

#include "core/router.hpp"

namespace umbra::records {

void routes(Router& r);

}  // namespace umbra::records
