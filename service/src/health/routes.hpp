#pragma once
// The desk's configuration: every outside service with its state, the hand-run steps, the client
// builds in use and the e-mails that gave up, with their retry.

#include <nlohmann/json.hpp>

#include "core/http.hpp"
#include "core/router.hpp"

namespace umbra::health {

void routes(Router& r);
// The overview's `status`: the same lines as the configuration page, decided from the same evidence.
nlohmann::json overview_status(Ctx& ctx);

}  // namespace umbra::health
