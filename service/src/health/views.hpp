#pragma once
// The configuration page as the desk reads it, and the overview's status lines.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "health/health.hpp"
#include "mail/store.hpp"

namespace umbra::health {

// The overview's `status`: every line's key, label, state and detail.
nlohmann::json status_json(const std::vector<Line>& lines);
nlohmann::json config_json(const std::vector<Line>& lines, const std::vector<Build>& builds,
                           const std::optional<std::string>& minimum, const std::vector<mail::store::DeadLetter>& dead);

}  // namespace umbra::health
