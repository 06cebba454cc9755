#pragma once
// The SQL of airport suggestions.

#include <string>
#include <vector>

#include "core/db.hpp"
#include "core/store.hpp"

namespace umbra::airports::store {

// Up to `limit` airports whose identifier starts with `q`, or whose name or place contains it;
// identifier matches first. Wildcards in `q` match literally.
std::vector<umbra::store::Airport> suggest(db::Conn& db, const std::string& q, int limit);

}  // namespace umbra::airports::store
