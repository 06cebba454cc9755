/*
 * Adds rows to the incidents table and reads a job's reports back, with values bound as parameters
 * rather than joined into the SQL.
 */
#include "incidents/store.hpp"

namespace umbra::incidents::store {

void add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t reporter_id,
         const std::string& reporter_role, const std::string& category, const std::string& description,
         const std::string& at) {
  // No status is named, so a new row takes the column's default.
  db.prepare(
        "INSERT INTO incidents (public_id, job_id, reporter_id, reporter_role, category, description, at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .args(public_id, job_id, reporter_id, reporter_role, category, description, at)
      .run();
}

std::vector<Report> of_job(db::Conn& db, std::int64_t job_id, std::optional<std::int64_t> reporter) {
  auto st = db.prepare(
      "SELECT public_id, category, description, status, at FROM incidents "
      "WHERE job_id = ? AND (? IS NULL OR reporter_id = ?) ORDER BY id");
  // The reporter is bound twice, for the null test and for the comparison; when it is empty the
  // null test holds and the job's reports all pass.
  st.args(job_id, reporter, reporter);
  std::vector<Report> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4)});
  return out;
}

}  // namespace umbra::incidents::store
