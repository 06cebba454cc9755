/*
 * Stores and reads job conversations: the messages, one read mark per user and job, and the desk's
 * list of active conversations. Sending reads the latest stamp, derives a later one and inserts
 * the message; reading loads the messages and then moves the reader's mark up to the newest. Each
 * of those sequences relies on the caller's write transaction, since nothing here opens one.
 */
#include "chat/store.hpp"

namespace umbra::chat::store {

// The upsert needs a unique key on job and user. The two-argument MAX compares the stamps as text,
// so a late request carrying 10:03 leaves a mark of 10:05 as it is.
void mark_seen(db::Conn& db, std::int64_t job_id, std::int64_t user_id, const std::string& at) {
  db.prepare(
        "INSERT INTO chat_seen (job_id, user_id, seen_at) VALUES (?, ?, ?) "
        "ON CONFLICT (job_id, user_id) DO UPDATE SET seen_at = MAX(seen_at, excluded.seen_at)")
      .args(job_id, user_id, at)
      .run();
}

// Anyone in the result who is not the operator is taken as the mechanic, which holds because the
// query admits just those two ids. A party who has not read the conversation stays empty.
Seen seen(db::Conn& db, std::int64_t job_id, std::int64_t operator_id, std::int64_t mechanic_id) {
  auto st = db.prepare("SELECT user_id, seen_at FROM chat_seen WHERE job_id = ? AND user_id IN (?, ?)");
  st.args(job_id, operator_id, mechanic_id);
  Seen out;
  while (st.step()) (st.i64(0) == operator_id ? out.op : out.mechanic) = st.text(1);
  return out;
}

// Order follows the row id, not the stamp. Fields are filled by position, so the SELECT list has
// to match the order of the message struct.
std::vector<jobs::store::Message> messages(db::Conn& db, std::int64_t job_id) {
  auto st = db.prepare(
      "SELECT m.public_id, m.sender_role, u.full_name, m.body, m.at, m.sender_id FROM messages m "
      "JOIN users u ON u.id = m.sender_id WHERE m.job_id = ? ORDER BY m.id");
  st.args(job_id);
  std::vector<jobs::store::Message> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.i64(5)});
  return out;
}

// MAX over no rows still yields one row holding NULL, so an empty conversation comes back through
// `opt_text` and not through a failed step.
std::optional<std::string> last_message_at(db::Conn& db, std::int64_t job_id) {
  auto st = db.prepare("SELECT MAX(at) FROM messages WHERE job_id = ?");
  st.args(job_id);
  return st.step() ? st.opt_text(0) : std::nullopt;
}

// The stamp is stored as given, with no check against earlier messages. The caller must read
// `last_message_at` in the same write transaction, or two senders could settle on the same stamp.
void add_message(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t sender_id,
                 const std::string& sender_role, const std::string& body, const std::string& at,
                 const std::optional<std::string>& client_key) {
  db.prepare(
        "INSERT INTO messages (public_id, job_id, sender_id, sender_role, body, at, client_key) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)")
      .args(public_id, job_id, sender_id, sender_role, body, at, client_key)
      .run();
}

// Messages sent without a key are absent from the map, so look ids up with `find` and expect
// misses.
std::map<std::string, std::string> client_keys(db::Conn& db, std::int64_t job_id, std::int64_t sender_id) {
  auto st = db.prepare(
      "SELECT public_id, client_key FROM messages WHERE job_id = ? AND sender_id = ? AND client_key IS NOT NULL");
  st.args(job_id, sender_id);
  std::map<std::string, std::string> out;
  while (st.step()) out.emplace(st.text(0), st.text(1));
  return out;
}

// An unknown user gives an empty name, not an error.
std::string full_name(db::Conn& db, std::int64_t user_id) {
  auto st = db.prepare("SELECT full_name FROM users WHERE id = ?");
  st.args(user_id);
  return st.step() ? st.text(0) : std::string();
}

// The highest message id per job stands for its newest message. The mechanic is left-joined so
// that a job without one still appears, with an empty name, and the operator name on the job wins
// over the account's name when it is filled in.
std::vector<Monitored> monitored(db::Conn& db, int limit) {
  // The newest message of each job is found on the messages' (job, id) index and the page of jobs
  // is cut by that message's time before anything else is read, so the counts and names are looked
  // up for the page only.
  auto st = db.prepare(
      "WITH newest AS (SELECT job_id, MAX(id) AS last_id FROM messages GROUP BY job_id), "
      "page AS (SELECT n.job_id, m.id AS message_id FROM newest n JOIN messages m ON m.id = n.last_id "
      "ORDER BY m.at DESC, m.id DESC LIMIT ?) "
      "SELECT j.public_id, j.tail, j.airport, j.status, "
      "CASE WHEN j.operator_name <> '' THEN j.operator_name ELSE o.full_name END, mu.full_name, "
      "(SELECT COUNT(*) FROM messages c WHERE c.job_id = p.job_id), m.sender_role, s.full_name, m.body, m.at "
      "FROM page p JOIN messages m ON m.id = p.message_id JOIN jobs j ON j.id = p.job_id "
      "JOIN users o ON o.id = j.operator_id LEFT JOIN users mu ON mu.id = j.mechanic_id "
      "JOIN users s ON s.id = m.sender_id ORDER BY m.at DESC, m.id DESC");
  st.args(limit + 1);
  std::vector<Monitored> out;
  while (st.step())
    out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.opt_text(5), st.i64(6), st.text(7),
                   st.text(8), st.text(9), st.text(10)});
  return out;
}

}  // namespace umbra::chat::store
