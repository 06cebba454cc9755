// The public mechanic profile an operator opens from their job.
#include "mechanics/routes.hpp"
#include "mechanics/store.hpp"
#include "mechanics/views.hpp"
#include "reviews/views.hpp"

namespace umbra::mechanics {

namespace {

Reply profile(Ctx& ctx) {
  auto id = ctx.param("id");
  auto p = store::profile(ctx.db, id);
  // The profile is shown to the mechanic, to staff, and to operators whose job they hold or answered.
  const auto& u = ctx.me();
  bool may_see = p && (u.id == p->user_id || u.acts_as_staff() || store::works_for(ctx.db, u.id, p->user_id));
  if (!may_see) return not_found("This profile is not available.");
  return ok(profile_view(id, *p, reviews::profile_reviews(ctx.db, p->user_id)));
}

}  // namespace

void routes(Router& r) { r.api("GET", "/api/v1/mechanics/:id", Access::SignedIn, profile); }

}  // namespace umbra::mechanics
