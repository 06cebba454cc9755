#pragma once
// Rules of reviews: who may rate a job's mechanic and when, and the form. No SQL and no HTTP.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "jobs/jobs.hpp"

namespace umbra::reviews {

struct Review {
  std::int64_t rating;
  std::string comment;
};
Result<Review> read_review(const nlohmann::json& body);

// Done when a viewer in relation `rel` may rate this job's mechanic now. Only the operator who
// posted the job rates, once it is complete; staff are told so rather than rating in their name.
Status may_review(const jobs::Job& job, jobs::Relation rel);

inline const std::string kAlreadyRated = "You have already rated this job. Each job takes one rating.";

}  // namespace umbra::reviews
