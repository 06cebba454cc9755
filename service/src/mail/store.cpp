/*
 * Keeps each outbox mail in one of three states, told by two columns: waiting while `sent_at` and
 * `gave_up_at` are both NULL, sent once `sent_at` is set, and dead when only `gave_up_at` is set.
 * The updates repeat the expected state in their WHERE clause and report whether a row changed, so
 * a stale caller changes nothing and learns of it. Times are compared as text, which requires one
 * sortable format throughout.
 */
#include "mail/store.hpp"

namespace umbra::mail::store {

namespace {
// One count; `arg` binds the statement's one parameter when it has one.
std::int64_t scalar(db::Conn& db, const char* sql, const std::optional<std::string>& arg = std::nullopt) {
  auto st = db.prepare(sql);
  if (arg) st.args(*arg);
  // COUNT yields one row even for an empty table, so the result of the step needs no check.
  st.step();
  return st.i64(0);
}
}  // namespace

std::vector<Mail> due(db::Conn& db, const std::string& now, int limit) {
  auto st = db.prepare(
      "SELECT id, to_email, subject, body, created_at, kind, attempts FROM outbox "
      "WHERE sent_at IS NULL AND gave_up_at IS NULL AND (not_before IS NULL OR not_before <= ?) ORDER BY id LIMIT ?");
  // A NULL `not_before` means due at once; otherwise the mail waits until that moment.
  st.args(now, limit);
  std::vector<Mail> out;
  while (st.step()) out.push_back({st.i64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.i64(6)});
  return out;
}

bool mark_sent(db::Conn& db, std::int64_t id, const std::string& now) {
  return db.prepare(
               "UPDATE outbox SET sent_at = ?1, attempts = attempts + 1, last_attempt_at = ?1 "
               "WHERE id = ?2 AND sent_at IS NULL AND gave_up_at IS NULL")
             .args(now, id)
             .run() > 0;
}

bool mark_failed(db::Conn& db, std::int64_t id, const std::string& error, const std::string& now,
                 const std::optional<std::string>& retry_at) {
  // A missing `retry_at` drives both outcomes: `gave_up_at` becomes `now` and the old `not_before`
  // stays. With a time given, the CASE has no ELSE and leaves `gave_up_at` NULL.
  return db.prepare(
               "UPDATE outbox SET attempts = attempts + 1, last_error = ?1, last_attempt_at = ?2, "
               "not_before = COALESCE(?3, not_before), gave_up_at = CASE WHEN ?3 IS NULL THEN ?2 END "
               "WHERE id = ?4 AND sent_at IS NULL AND gave_up_at IS NULL")
             .args(error, now, retry_at, id)
             .run() > 0;
}

std::vector<DeadLetter> dead_letters(db::Conn& db, int limit) {
  auto st = db.prepare(
      "SELECT id, subject, kind, to_email, created_at, gave_up_at, attempts, last_error FROM outbox "
      "WHERE gave_up_at IS NOT NULL AND sent_at IS NULL ORDER BY gave_up_at DESC, id DESC LIMIT ?");
  st.args(limit);
  std::vector<DeadLetter> out;
  while (st.step())
    out.push_back({st.i64(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.i64(6), st.opt_text(7)});
  return out;
}

bool revive(db::Conn& db, std::int64_t id, const std::string& now) {
  // Zeroed attempts allow the full run of tries again; `last_error` keeps the old reason.
  return db.prepare(
               "UPDATE outbox SET gave_up_at = NULL, attempts = 0, not_before = ? "
               "WHERE id = ? AND gave_up_at IS NOT NULL AND sent_at IS NULL")
             .args(now, id)
             .run() > 0;
}

std::optional<Addressed> find(db::Conn& db, std::int64_t id) {
  // Looks in every state, sent and dead mail included.
  auto st = db.prepare("SELECT kind, to_email FROM outbox WHERE id = ?");
  st.args(id);
  if (!st.step()) return std::nullopt;
  return Addressed{st.text(0), st.text(1)};
}

Queue queue(db::Conn& db, const std::string& since, const std::string& overdue_before) {
  Queue q;
  q.waiting = scalar(db, "SELECT COUNT(*) FROM outbox WHERE sent_at IS NULL AND gave_up_at IS NULL");
  // Without a `not_before`, a mail counts as due from its creation.
  q.overdue = scalar(db,
                     "SELECT COUNT(*) FROM outbox WHERE sent_at IS NULL AND gave_up_at IS NULL "
                     "AND COALESCE(not_before, created_at) < ?",
                     overdue_before);
  q.sent_since = scalar(db, "SELECT COUNT(*) FROM outbox WHERE sent_at > ?", since);
  // Reviving clears `gave_up_at`, so a revived mail leaves this count and the next.
  q.gave_up_since = scalar(db, "SELECT COUNT(*) FROM outbox WHERE gave_up_at > ? AND sent_at IS NULL", since);
  q.dead = scalar(db, "SELECT COUNT(*) FROM outbox WHERE gave_up_at IS NOT NULL AND sent_at IS NULL");
  auto last = db.prepare("SELECT MAX(sent_at) FROM outbox WHERE sent_at IS NOT NULL");
  // MAX over no rows still returns one row holding NULL, which leaves `last_sent_at` empty.
  if (last.step()) q.last_sent_at = last.opt_text(0);
  return q;
}

}  // namespace umbra::mail::store
