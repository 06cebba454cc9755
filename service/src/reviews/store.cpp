/*
 * Stores at most one review per job and reads a mechanic's reviews back as totals or as a
 * newest-first list.
 */
#include "reviews/store.hpp"

namespace umbra::reviews::store {

bool add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t mechanic_id,
         std::int64_t operator_id, std::int64_t rating, const std::string& comment, const std::string& at) {
  // A second review for the job hits the conflict on job_id, inserts 0 rows and gives false; the
  // first one stays unchanged.
  return db.prepare(
               "INSERT INTO reviews (public_id, job_id, mechanic_id, operator_id, rating, comment, at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (job_id) DO NOTHING")
             .args(public_id, job_id, mechanic_id, operator_id, rating, comment, at)
             .run() == 1;
}

Summary summary(db::Conn& db, std::int64_t mechanic_id) {
  auto st = db.prepare("SELECT COUNT(*), AVG(rating) FROM reviews WHERE mechanic_id = ?");
  st.args(mechanic_id);
  // An aggregate without GROUP BY gives one row even with no reviews: the count is 0 and AVG is
  // NULL, which leaves average empty.
  st.step();
  return Summary{st.i64(0), st.opt_real(1)};
}

std::vector<Row> latest(db::Conn& db, std::int64_t mechanic_id, int limit) {
  // The ISO times sort as text; id breaks ties between equal ones.
  auto st = db.prepare(
      "SELECT public_id, rating, comment, at FROM reviews WHERE mechanic_id = ? "
      "ORDER BY at DESC, id DESC LIMIT ?");
  st.args(mechanic_id, limit);
  std::vector<Row> out;
  while (st.step()) out.push_back({st.text(0), st.i64(1), st.text(2), st.text(3)});
  return out;
}

}  // namespace umbra::reviews::store
