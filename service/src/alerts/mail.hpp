#pragma once
// Job alerts by e-mail: when a job is released to mechanics, every on-duty, verified mechanic who
// asked for e-mail and whose travel radius takes in the airport gets a mail in the outbox, held
// back through their quiet hours.

#include <cstdint>

#include "core/db.hpp"
#include "jobs/jobs.hpp"

namespace umbra::alerts {

// Queues the mails about one released job; gives how many were queued.
int queue_job_mail(db::Conn& db, const jobs::Job& job, std::int64_t now_ms);

}  // namespace umbra::alerts
