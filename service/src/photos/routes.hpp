#pragma once
// The job photos' routes: the list, asking for an upload address, and confirming an upload.

#include "core/router.hpp"

namespace umbra::photos {

void routes(Router& r);

}  // namespace umbra::photos
