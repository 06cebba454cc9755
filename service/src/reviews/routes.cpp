// The operator rates the mechanic of a completed job, once.
#include "core/clock.hpp"
#include "core/store.hpp"
#include "jobs/store.hpp"
#include "jobs/views.hpp"
#include "reviews/reviews.hpp"
#include "reviews/routes.hpp"
#include "reviews/store.hpp"

namespace umbra::reviews {

namespace {

// The form is checked before ctx.write(); the job and the viewer's relation are loaded after it,
// so the permission is judged on the same job the review is stored for.
Reply leave_review(Ctx& ctx) {
  auto review = read_review(ctx.body);
  if (!review) return review.failure();
  ctx.write();
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  if (auto may = may_review(*job, jobs::relation_to(ctx.db, ctx.me(), *job)); !may) return may.failure();
  auto id = umbra::store::new_id("r_");
  auto now = clock::now_iso();
  // The insert itself decides whether the job is already rated, so no separate lookup is needed
  // beforehand. may_review has made sure mechanic_id is set.
  if (!store::add(ctx.db, id, job->id, *job->mechanic_id, ctx.me().id, review->rating, review->comment, now))
    return conflict(kAlreadyRated);
  return created(json{{"id", id}, {"rating", review->rating}, {"comment", review->comment}, {"at", now}});
}

}  // namespace

void routes(Router& r) { r.api("POST", "/api/v1/jobs/:id/reviews", Access::SignedIn, leave_review); }

}  // namespace umbra::reviews
