// The public mechanic profile an operator opens from their job.
#include "routes.hpp"
#include "http.hpp"

namespace umbra {

namespace {

// The profile is shown to the mechanic, to staff, and to operators whose job they hold or answered.
bool may_see(Ctx& ctx, std::int64_t mechanic_id) {
  const auto& u = ctx.me();
  if (u.id == mechanic_id || u.acts_as_staff()) return true;
  // Any job of this operator counts, whatever its status, so the profile stays open after the work
  // is done. Having answered is enough; the mechanic need not have been chosen. One matching row
  // settles it, hence LIMIT 1.
  auto st = ctx.db.prepare(
      "SELECT 1 FROM jobs j WHERE j.operator_id = ?1 AND (j.mechanic_id = ?2 OR EXISTS "
      "(SELECT 1 FROM responses r WHERE r.job_id = j.id AND r.mechanic_id = ?2)) LIMIT 1");
  st.args(u.id, mechanic_id);
  return st.step();
}

// Builds the badges in a fixed order. "strong" sets the two verified claims apart from the
// Inspection Authorization, which comes from the is_ia column and not from a verification status.
json claims(bool certificate, bool id_checked, bool ia) {
  json list = json::array();
  if (certificate) list.push_back({{"label", "Certificate verified by Vazovodo"}, {"strong", true}});
  if (id_checked) list.push_back({{"label", "Government ID checked"}, {"strong", true}});
  if (ia) list.push_back({{"label", "Holds an Inspection Authorization"}, {"strong", false}});
  return list;
}

Reply profile(Ctx& ctx) {
  auto st = ctx.db.prepare(
      "SELECT u.id, u.full_name, m.home_base, m.service_radius, m.ratings, m.is_ia, m.is_available, "
      "m.years_experience, m.verification_status, m.id_verification FROM users u JOIN mechanics m ON m.user_id = u.id "
      "WHERE u.public_id = ? AND u.deleted_at IS NULL");
  st.args(ctx.param("id"));
  // The order matters: column 0 can be read only after step() has found a row. An unknown id, a
  // closed account and a viewer without access all get the same answer, so the reply does not tell
  // them apart.
  if (!st.step() || !may_see(ctx, st.i64(0))) return not_found("This profile is not available.");
  bool certificate = st.text(8) == "VERIFIED";
  return ok(json{{"id", ctx.param("id")},
                 {"fullName", st.text(1)},
                 {"homeBase", st.text(2)},
                 {"serviceRadius", or_null(st.opt_text(3))},
                 {"ratings", st.text(4)},
                 {"isIA", st.i32(5) != 0},
                 {"isAvailable", st.i32(6) != 0},
                 {"yearsExperience", st.i64(7)},
                 {"reviewCount", 0},
                 {"avgRating", nullptr},
                 {"claims", claims(certificate, st.text(9) == "VERIFIED", st.i32(5) != 0)},
                 {"certificateVerified", certificate},
                 {"reviews", json::array()}});
}

}  // namespace

void register_mechanics(httplib::Server& server, App& app) {
  route(server, app, "GET", "/api/v1/mechanics/:id", Access::SignedIn, profile);
}

}  // namespace umbra
