/*
 * Reads the rating form and decides whether the viewer may rate now; the route calls them in that
 * order.
 */
#include "reviews/reviews.hpp"

#include "core/http.hpp"

namespace umbra::reviews {

Result<Review> read_review(const nlohmann::json& body) {
  Form form(body);
  auto rating = form.integer("rating", 1, 5, "Pick from one to five stars.");
  auto comment = form.text("comment", 2000);
  // The rating is dereferenced after this check, because a missing or out-of-range one leaves an
  // error and no value.
  if (!form.ok()) return form.refusal();
  return Review{*rating, comment};
}

Status may_review(const jobs::Job& job, jobs::Relation rel) {
  using jobs::Relation;
  if (rel == Relation::None) return not_found(jobs::kGone);
  // Staff see the operator's controls, but a rating is the operator's own word.
  if (rel != Relation::Operator) return forbidden("Only the operator who posted this job can rate its mechanic.");
  // Requiring mechanic_id here is what lets leave_review dereference it.
  if (job.status != jobs::JobStatus::Complete || !job.mechanic_id)
    return conflict("You can rate the mechanic once the job is complete.");
  return Status::done();
}

}  // namespace umbra::reviews
