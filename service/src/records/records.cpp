/*
 * Answers who may read a job's records and who may correct one, from the viewer, the signer and
 * the job's state alone.
 */
#include "records/records.hpp"

namespace umbra::records {

bool can_read(jobs::Relation rel) {
  return rel == jobs::Relation::Operator || rel == jobs::Relation::Mechanic || rel == jobs::Relation::Staff;
}

// A viewer with no relation gets the same answer as for a job that does not exist.
Status may_read(jobs::Relation rel) {
  if (rel == jobs::Relation::None) return not_found(jobs::kGone);
  if (!can_read(rel)) return forbidden("Only the people on this job can read its records.");
  return Status::done();
}

bool can_correct(std::int64_t viewer_id, std::int64_t signer_id, bool superseded, const jobs::Job& job) {
  return viewer_id == signer_id && !superseded && !job.on_hold && job.status != jobs::JobStatus::Cancelled;
}

}  // namespace umbra::records
