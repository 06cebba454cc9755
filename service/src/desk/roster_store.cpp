/*
 * Reads the roster and changes mechanics through one pair of tables, mechanics `m` and users `u`;
 * the shared SQL fragments rely on those aliases. The reads leave out deleted users, and the page
 * and the counts use the same search fragment so that they agree. The changes run on a user id,
 * usually found through a Subject first, and four of them put the expected state in their WHERE
 * clause, so a row that has moved on is left alone and the answer is false.
 */
#include "desk/roster_store.hpp"

namespace umbra::desk::store {

// A suspension outranks the verification status: a VERIFIED mechanic who is suspended appears
// under Suspended, not Verified. The All tab adds no limit, and its "1" keeps the surrounding AND
// chain valid.
const char* tab_condition(Tab tab) {
  switch (tab) {
    case Tab::Pending:
      return "m.verification_status = 'PENDING' AND m.suspended_at IS NULL";
    case Tab::Verified:
      return "m.verification_status = 'VERIFIED' AND m.suspended_at IS NULL";
    case Tab::Suspended:
      return "m.suspended_at IS NOT NULL";
    case Tab::Rejected:
      return "m.verification_status = 'REJECTED' AND m.suspended_at IS NULL";
    case Tab::All:
      break;
  }
  return "1";
}

namespace {

// The name on the ID, once the ID check has passed: the identity page keeps the name typed when the
// check starts, and after a failed check, and neither is a verified name.
constexpr const char* kVerifiedName = "(CASE WHEN m.id_verification = 'VERIFIED' THEN m.id_name END)";

// Parameters ?1 (name and e-mail pattern, null for no search) and ?2 (certificate pattern).
std::string search_condition() {
  // With ?1 null the first test is true and every row passes. A missing verified name makes its
  // LIKE null, which counts as no match. The test on ?2 is needed because an empty pattern would
  // become '%%' and match every certificate key.
  return std::string(
             "(?1 IS NULL OR u.full_name LIKE '%' || ?1 || '%' ESCAPE '\\' OR u.email LIKE '%' || ?1 || '%' "
             "ESCAPE '\\' OR ") +
         kVerifiedName +
         " LIKE '%' || ?1 || '%' ESCAPE '\\' OR (?2 <> '' AND m.cert_key LIKE '%' || ?2 || '%' ESCAPE '\\'))";
}

void bind_search(db::Stmt& st, const std::optional<std::string>& search) {
  if (!search) {
    // Both parameters are bound even without a search, as the condition is part of the statement
    // either way.
    st.bind(1, nullptr).bind(2, "");
    return;
  }
  auto p = search_patterns(*search);
  st.bind(1, p.text).bind(2, p.cert);
}

}  // namespace

std::vector<RosterRow> roster_page(db::Conn& db, const RosterQuery& query, int limit) {
  // Sort order and cursor comparison must turn together. Ascending pages continue with ids above
  // the cursor, descending ones with ids below it; mixing them would repeat rows or skip them. A
  // null cursor starts at the top. The LEFT JOIN keeps mechanics whose certificate has no register
  // row, with the airman's fields empty.
  bool oldest_first = query.tab == Tab::Pending;
  auto st =
      db.prepare(std::string("SELECT u.id, u.public_id, u.full_name, ") + kVerifiedName +
                 ", m.last_note, m.is_available, m.suspended_at IS NOT NULL, m.suspended_reason, "
                 "(SELECT COUNT(*) FROM mechanics d JOIN users du ON du.id = d.user_id WHERE d.cert_key = m.cert_key "
                 "AND d.user_id <> m.user_id AND du.deleted_at IS NULL), "
                 "(SELECT COUNT(*) FROM reviews r WHERE r.mechanic_id = u.id), "
                 "(SELECT AVG(r.rating) FROM reviews r WHERE r.mechanic_id = u.id), "
                 "u.created_at, m.home_base, m.ratings, m.is_ia, m.verification_status, m.id_verification, "
                 "m.certificate_number, m.cert_check_status, m.cert_check_note, a.name, a.ratings, "
                 "m.faa_listed_at IS NOT NULL "
                 "FROM mechanics m JOIN users u ON u.id = m.user_id LEFT JOIN airmen a ON a.cert_key = m.cert_key "
                 "WHERE u.deleted_at IS NULL AND " +
                 tab_condition(query.tab) + " AND " + search_condition() +
                 (oldest_first ? " AND (?3 IS NULL OR u.id > ?3) ORDER BY u.id ASC"
                               : " AND (?3 IS NULL OR u.id < ?3) ORDER BY u.id DESC") +
                 " LIMIT ?4");
  bind_search(st, query.search);
  // One row more than asked for tells roster_json that another page follows.
  st.bind(3, query.after).bind(4, limit + 1);
  std::vector<RosterRow> out;
  while (st.step()) {
    RosterRow r;
    // Columns are read by position, so a column added to the SELECT in the middle shifts the
    // numbers after it.
    r.row_id = st.i64(0);
    r.id = st.text(1);
    r.full_name = st.text(2);
    r.verified_name = st.opt_text(3);
    r.last_note = st.opt_text(4);
    r.available = st.i32(5) != 0;
    r.suspended = st.i32(6) != 0;
    r.suspended_reason = st.opt_text(7);
    r.duplicates = st.i64(8);
    r.review_count = st.i64(9);
    // The average is null in SQL when there are no reviews; row_json looks at review_count before
    // using it.
    r.review_avg = st.real(10);
    r.joined_at = st.text(11);
    r.home_base = st.text(12);
    r.ratings = st.text(13);
    r.is_ia = st.i32(14) != 0;
    r.verification = st.text(15);
    r.id_verification = st.text(16);
    r.certificate = st.text(17);
    r.check_status = st.opt_text(18);
    r.check_note = st.opt_text(19);
    r.airman_name = st.opt_text(20);
    r.airman_ratings = st.opt_text(21);
    r.listed_before = st.i32(22) != 0;
    out.push_back(std::move(r));
  }
  return out;
}

std::int64_t RosterCounts::of(Tab tab) const {
  switch (tab) {
    case Tab::Pending:
      return pending;
    case Tab::Verified:
      return verified;
    case Tab::Suspended:
      return suspended;
    case Tab::Rejected:
      return rejected;
    case Tab::All:
      break;
  }
  // All lands here, and so would a new tab that has no case above.
  return all;
}

RosterCounts roster_counts(db::Conn& db, const std::optional<std::string>& search) {
  // Each comparison yields 0 or 1, so one pass counts all tabs. Of three PENDING mechanics with
  // one suspended, pending is 2, suspended 1 and all 3. SUM over no rows is null, hence COALESCE.
  // The conditions repeat those of tab_condition and have to change with them, or a tab's total
  // stops matching its rows.
  auto st = db.prepare(
      std::string("SELECT "
                  "COALESCE(SUM(m.verification_status = 'PENDING' AND m.suspended_at IS NULL), 0), "
                  "COALESCE(SUM(m.verification_status = 'VERIFIED' AND m.suspended_at IS NULL), 0), "
                  "COALESCE(SUM(m.suspended_at IS NOT NULL), 0), "
                  "COALESCE(SUM(m.verification_status = 'REJECTED' AND m.suspended_at IS NULL), 0), COUNT(*) "
                  "FROM mechanics m JOIN users u ON u.id = m.user_id WHERE u.deleted_at IS NULL AND ") +
      search_condition());
  bind_search(st, search);
  // An aggregate without GROUP BY yields one row even when nothing matches, so the result of step
  // is not tested.
  st.step();
  return {st.i64(0), st.i64(1), st.i64(2), st.i64(3), st.i64(4)};
}

// The user id breaks ties between mechanics flagged at the same moment, which keeps the order
// stable.
std::vector<Recheck> rechecks(db::Conn& db, int limit) {
  auto st = db.prepare(
      "SELECT u.public_id, u.full_name, m.home_base, m.faa_flagged_at FROM mechanics m JOIN users u ON u.id = "
      "m.user_id WHERE m.faa_flagged_at IS NOT NULL AND m.verification_status = 'VERIFIED' AND m.suspended_at IS NULL "
      "AND u.deleted_at IS NULL ORDER BY m.faa_flagged_at, u.id LIMIT ?");
  st.args(limit);
  std::vector<Recheck> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.opt_text(3)});
  return out;
}

std::optional<Subject> subject(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(
      std::string("SELECT u.id, u.public_id, u.full_name, ") + kVerifiedName +
      ", m.verification_status, m.certificate_number, m.cert_key, m.suspended_at IS NOT NULL, "
      "m.faa_flagged_at IS NOT NULL FROM mechanics m JOIN users u ON u.id = m.user_id WHERE u.public_id = ? AND "
      "u.deleted_at IS NULL");
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  // The values fill Subject by position, so they follow the order of its fields.
  return Subject{st.i64(0),  st.text(1), st.text(2),     st.opt_text(3), st.text(4),
                 st.text(5), st.text(6), st.i32(7) != 0, st.i32(8) != 0};
}

// The first of two decisions moves the row out of PENDING; the second then matches no row and
// returns false. The suspension is not looked at or changed here.
bool decide(db::Conn& db, std::int64_t user_id, const std::string& status, const std::string& note) {
  return db.prepare(
               "UPDATE mechanics SET verification_status = ?, last_note = ? WHERE user_id = ? AND "
               "verification_status = 'PENDING'")
             .args(status, note, user_id)
             .run() == 1;
}

// The verification status is left as it is, so lifting the suspension later puts the mechanic back
// in the tab held before.
bool suspend(db::Conn& db, std::int64_t user_id, const std::string& reason, const std::string& note,
             const std::string& now) {
  return db.prepare(
               "UPDATE mechanics SET suspended_at = ?, suspended_reason = ?, last_note = ? WHERE user_id = ? AND "
               "suspended_at IS NULL")
             .args(now, reason, note, user_id)
             .run() == 1;
}

bool lift_suspension(db::Conn& db, std::int64_t user_id, const std::string& note) {
  return db.prepare(
               "UPDATE mechanics SET suspended_at = NULL, suspended_reason = NULL, last_note = ? WHERE user_id = ? "
               "AND suspended_at IS NOT NULL")
             .args(note, user_id)
             .run() == 1;
}

bool clear_flag(db::Conn& db, std::int64_t user_id, const std::string& note) {
  // The mark of the earlier listing goes too, so the next import does not flag the same absence again.
  return db.prepare(
               "UPDATE mechanics SET faa_flagged_at = NULL, faa_listed_at = NULL, last_note = ? WHERE user_id = ? "
               "AND faa_flagged_at IS NOT NULL")
             .args(note, user_id)
             .run() == 1;
}

// Unlike the changes above, this overwrites the previous result whatever the state, and leaves the
// verification status and last_note untouched.
void record_check(db::Conn& db, std::int64_t user_id, const std::string& status, const std::string& note,
                  const std::string& now) {
  db.prepare("UPDATE mechanics SET cert_check_status = ?, cert_check_note = ?, cert_check_at = ? WHERE user_id = ?")
      .args(status, note, now, user_id)
      .run();
}

}  // namespace umbra::desk::store
