/*
 * Shapes a mechanic's reviews for their profile.
 */
#include "reviews/views.hpp"

#include <cmath>

namespace umbra::reviews {

// Ratings 4, 5 and 5 average 4.666..., shown as 4.67. No reviews gives null, not 0.
nlohmann::json average_view(const store::Summary& s) {
  if (s.count == 0 || !s.average) return nullptr;
  return std::round(*s.average * 100.0) / 100.0;
}

// Count and average cover every review, while the list stops at the latest 20.
nlohmann::json profile_reviews(db::Conn& db, std::int64_t mechanic_id) {
  auto s = store::summary(db, mechanic_id);
  auto list = nlohmann::json::array();
  for (const auto& r : store::latest(db, mechanic_id, 20))
    list.push_back({{"id", r.id}, {"rating", r.rating}, {"comment", r.comment}, {"at", r.at}});
  return {{"count", s.count}, {"average", average_view(s)}, {"list", list}};
}

}  // namespace umbra::reviews
