#pragma once
// The job conversation's routes; the service lists them in its one route table.

#include "core/router.hpp"

namespace umbra::chat {

void routes(Router& r);

}  // namespace umbra::chat
