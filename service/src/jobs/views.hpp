#pragma once
// What each viewer may see of a job: the list item of boards and lists, and the full record cut
// to the viewer's relation to the job.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/db.hpp"
#include "core/roles.hpp"
#include "jobs/jobs.hpp"
#include "jobs/store.hpp"

namespace umbra::jobs {

// Who the viewer is to this job, asking the store whether they answered it when that matters.
Relation relation_to(db::Conn& db, const User& viewer, const Job& job);

// A job and the viewer's relation to it.
struct Seen {
  Job job;
  Relation rel;
};
// The job of that public id when the viewer is a party to it; nothing when there is no such job or
// it is not theirs to take part in.
std::optional<Seen> as_party(db::Conn& db, const User& viewer, const std::string& public_id);

nlohmann::json list_item(const Job& job, std::optional<double> miles);
// One message of a job's conversation as the viewer sees it (`mine` for their own).
nlohmann::json message_view(const store::Message& m, const User& viewer);
nlohmann::json full_record(db::Conn& db, const User& viewer, const Job& job, Relation rel);

}  // namespace umbra::jobs
