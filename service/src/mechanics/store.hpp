#pragma once
// The SQL of the public mechanic profile.

#include <cstdint>
#include <optional>
#include <string>

#include "core/db.hpp"

namespace umbra::mechanics::store {

struct Profile {
  std::int64_t user_id;
  std::string full_name, home_base;
  std::optional<std::string> radius;
  std::string ratings;
  bool is_ia, available;
  std::int64_t years;
  std::string verification, id_verification;
};
std::optional<Profile> profile(db::Conn& db, const std::string& public_id);
// Whether the operator has a job the mechanic holds or answered.
bool works_for(db::Conn& db, std::int64_t operator_id, std::int64_t mechanic_id);

}  // namespace umbra::mechanics::store
