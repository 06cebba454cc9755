/*
 * Answers two read-only questions for the mechanic profile: what a public id stands for, and
 * whether an operator has a job that ties them to that mechanic.
 */
#include "mechanics/store.hpp"

namespace umbra::mechanics::store {

// The inner join means a user without a mechanics row gives nothing, just like an unknown or
// deleted one.
std::optional<Profile> profile(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(
      "SELECT u.id, u.full_name, m.home_base, m.service_radius, m.ratings, m.is_ia, m.is_available, "
      "m.years_experience, m.verification_status, m.id_verification FROM users u JOIN mechanics m ON m.user_id = u.id "
      "WHERE u.public_id = ? AND u.deleted_at IS NULL");
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  // Columns are read by position, so this order must follow the SELECT list.
  return Profile{st.i64(0),      st.text(1),     st.text(2), st.opt_text(3), st.text(4),
                 st.i32(5) != 0, st.i32(6) != 0, st.i64(7),  st.text(8),     st.text(9)};
}

bool works_for(db::Conn& db, std::int64_t operator_id, std::int64_t mechanic_id) {
  // The numbered placeholder ?2 appears twice but is bound once.
  auto st = db.prepare(
      "SELECT 1 FROM jobs j WHERE j.operator_id = ?1 AND (j.mechanic_id = ?2 OR EXISTS "
      "(SELECT 1 FROM responses r WHERE r.job_id = j.id AND r.mechanic_id = ?2)) LIMIT 1");
  st.args(operator_id, mechanic_id);
  return st.step();
}

}  // namespace umbra::mechanics::store
