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

namespace umbra::mechanics::store {

// The hosted pages' single-use links ("payouts" or "identity"); a new link replaces the open ones.
void open_link(db::Conn& db, std::int64_t user_id, const std::string& purpose, const std::string& token_hash,
               const std::string& now, const std::string& expires_at);
struct Link {
  std::int64_t id, user_id;
  std::string purpose, expires_at;
  std::optional<std::string> used_at;
};
std::optional<Link> link(db::Conn& db, const std::string& token_hash);
// Spends an unused link; false when it was spent already.
bool spend_link(db::Conn& db, std::int64_t link_id, const std::string& now);

struct Standing {
  std::string full_name, payouts, id_verification;
  std::optional<std::string> id_name;
};
std::optional<Standing> standing(db::Conn& db, std::int64_t user_id);
// The one place payouts change state. Becoming "ready" is where card money held for the mechanic
// is released.
void set_payouts(db::Conn& db, std::int64_t user_id, const std::string& state);
// The identity check's state and, when given, the name on the ID.
void set_id_check(db::Conn& db, std::int64_t user_id, const std::string& state,
                  const std::optional<std::string>& id_name);

}  // namespace umbra::mechanics::store
