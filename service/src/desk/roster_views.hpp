#pragma once
// What the desk sees of the mechanic roster and the register re-checks, as JSON.

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "desk/roster.hpp"
#include "desk/roster_store.hpp"
#include "registry/registry.hpp"

namespace umbra::desk {

// The overview's `roster`: one page of rows with the tab, search, counts and next cursor.
nlohmann::json roster_json(std::vector<store::RosterRow> rows, const RosterQuery& query,
                           const store::RosterCounts& counts, std::int64_t waiting,
                           const std::optional<registry::InForce>& register_in_force);
// The overview's `faaRecheck`.
nlohmann::json recheck_json(const std::vector<store::Recheck>& rows);

}  // namespace umbra::desk
