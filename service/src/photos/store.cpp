/*
 * Reads and writes photo records, each function with one statement on the connection it is given.
 * None opens a transaction, so a caller that needs a lock or several steps together must provide
 * it. A record starts in ASKED, `move` takes it between states the caller names, and `confirm`
 * makes the final step from STORED.
 */
#include "photos/store.hpp"

namespace umbra::photos::store {

namespace {
// The column order is tied to the numbers in `read`, so change both together. The trailing space
// lets each query append its WHERE clause.
constexpr const char* kColumns =
    "SELECT p.public_id, p.content_type, u.full_name, p.uploader_role, p.state, p.asked_at, p.caption, "
    "p.confirmed_at, p.job_id, p.uploader_id, p.size_bytes FROM photos p JOIN users u ON u.id = p.uploader_id ";

// The statement must be standing on a row, so callers step first.
Photo read(db::Stmt& st) {
  Photo p;
  p.public_id = st.text(0);
  p.content_type = st.text(1);
  p.uploader_name = st.text(2);
  p.uploader_role = st.text(3);
  p.state = st.text(4);
  p.asked_at = st.text(5);
  p.caption = st.opt_text(6);
  p.confirmed_at = st.opt_text(7);
  p.job_id = st.i64(8);
  p.uploader_id = st.i64(9);
  p.size_bytes = st.i64(10);
  return p;
}
}  // namespace

void add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t uploader_id,
         const std::string& uploader_role, const std::string& content_type, std::int64_t size_bytes,
         const std::string& at, const std::optional<std::string>& caption) {
  db.prepare(
        "INSERT INTO photos (public_id, job_id, uploader_id, uploader_role, content_type, size_bytes, caption, "
        "state, asked_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'ASKED', ?)")
      .args(public_id, job_id, uploader_id, uploader_role, content_type, size_bytes, caption, at)
      .run();
}

// Finds the photo in any state; callers must check the state themselves.
std::optional<Photo> find(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare(std::string(kColumns) + "WHERE p.public_id = ?");
  st.args(public_id);
  if (!st.step()) return std::nullopt;
  return read(st);
}

std::vector<Photo> confirmed(db::Conn& db, std::int64_t job_id) {
  auto st =
      db.prepare(std::string(kColumns) + "WHERE p.job_id = ? AND p.state = 'CONFIRMED' ORDER BY p.confirmed_at, p.id");
  st.args(job_id);
  std::vector<Photo> out;
  while (st.step()) out.push_back(read(st));
  return out;
}

std::int64_t count_confirmed(db::Conn& db, std::int64_t job_id) {
  auto st = db.prepare("SELECT COUNT(*) FROM photos WHERE job_id = ? AND state = 'CONFIRMED'");
  st.args(job_id);
  return st.step() ? st.i64(0) : 0;
}

// The expected state is part of the WHERE clause, so check and change are one step: if two callers
// try the same move, the second changes no row and gets false.
bool move(db::Conn& db, const std::string& public_id, const std::string& from, const std::string& to) {
  return db.prepare("UPDATE photos SET state = ? WHERE public_id = ? AND state = ?").args(to, public_id, from).run() ==
         1;
}

// The state and its time are written together. A second call finds CONFIRMED instead of STORED,
// gives false and keeps the first time.
bool confirm(db::Conn& db, const std::string& public_id, const std::string& at) {
  return db.prepare("UPDATE photos SET state = 'CONFIRMED', confirmed_at = ? WHERE public_id = ? AND state = 'STORED'")
             .args(at, public_id)
             .run() == 1;
}

// Times are compared as stored, so `before` must have the same format as `asked_at`. A photo asked
// for exactly at `before` stays. One still in RECEIVING goes too, and its upload then fails its
// last move.
std::vector<std::string> remove_unconfirmed(db::Conn& db, const std::string& before) {
  auto st = db.prepare("DELETE FROM photos WHERE state <> 'CONFIRMED' AND asked_at < ? RETURNING public_id");
  st.args(before);
  std::vector<std::string> out;
  while (st.step()) out.push_back(st.text(0));
  return out;
}

bool exists(db::Conn& db, const std::string& public_id) {
  auto st = db.prepare("SELECT 1 FROM photos WHERE public_id = ?");
  st.args(public_id);
  return st.step();
}

}  // namespace umbra::photos::store
