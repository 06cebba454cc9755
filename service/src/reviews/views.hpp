#pragma once
// What anyone who may see a mechanic sees of their reviews.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "reviews/store.hpp"

namespace umbra::reviews {

// The average to two decimals (the pages round it further), or null without reviews.
nlohmann::json average_view(const store::Summary& s);
// {count, average, list} for the public profile.
nlohmann::json profile_reviews(db::Conn& db, std::int64_t mechanic_id);

}  // namespace umbra::reviews
