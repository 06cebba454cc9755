/*
 * Turns a staff change to a job into one trail row, stamping it with the current time and the
 * job's own label.
 */
#include "desk/trail.hpp"

#include "core/clock.hpp"
#include "desk/desk.hpp"
#include "desk/store.hpp"

namespace umbra::desk {

void audit_job(db::Conn& db, const User& staff, const jobs::Job& job, std::string label, std::string summary,
               bool high_impact) {
  store::audit(db, {staff.id, std::move(label), high_impact, std::move(summary), "JOB", job.public_id, job_label(job)},
               clock::now_iso());
}

}  // namespace umbra::desk
