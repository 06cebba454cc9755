#pragma once
// Reviews of a job's mechanic; listed in the one route table.

#include "core/router.hpp"

namespace umbra::reviews {

void routes(Router& r);

}  // namespace umbra::reviews
