#pragma once
// What an operator, staff or the mechanic sees of a mechanic's public profile.

#include <nlohmann/json.hpp>
#include <string>

#include "mechanics/store.hpp"

namespace umbra::mechanics {

// The checks behind a mechanic, strongest first, as labels ready to show.
nlohmann::json claims(bool certificate, bool id_checked, bool ia);
nlohmann::json profile_view(const std::string& public_id, const store::Profile& p, const nlohmann::json& reviews);

}  // namespace umbra::mechanics
