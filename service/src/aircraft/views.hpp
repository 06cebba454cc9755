#pragma once
// What an operator sees of their aircraft, as JSON.

#include <nlohmann/json.hpp>

#include "aircraft/aircraft.hpp"

namespace umbra::aircraft {

nlohmann::json overview_view(const Overview& o);

}  // namespace umbra::aircraft
