#pragma once
// Rules of completion records: who reads them and who may correct one. No SQL and no HTTP.

#include <cstdint>
#include <string>

#include "core/result.hpp"
#include "jobs/jobs.hpp"

namespace umbra::records {

// The people on the job read its records: its operator, its mechanic and staff.
bool can_read(jobs::Relation rel);
// Done when a viewer in relation `rel` may read the job's records.
Status may_read(jobs::Relation rel);

// The mechanic who signed a record corrects it, while it is current and the job is not frozen.
bool can_correct(std::int64_t viewer_id, std::int64_t signer_id, bool superseded, const jobs::Job& job);

inline const std::string kRecordsNotice =
    "Completion summaries as the mechanic signed them. A filed summary is never changed: a correction "
    "supersedes it, and both stay here.";

}  // namespace umbra::records
