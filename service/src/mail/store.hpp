#pragma once
// The SQL of the outbox: what the drain reads and records about each delivery, the mail that gave
// up (dead letters) and what the desk's configuration reads about the queue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::mail::store {

struct Mail {
  std::int64_t id = 0;
  std::string to, subject, body, created_at;
  std::string kind;
  std::int64_t attempts = 0;
};
// Unsent mail whose time has come and that has not given up, oldest first, at most `limit`.
std::vector<Mail> due(db::Conn& db, const std::string& now, int limit);
// Records a delivered mail; false when it was sent already or gave up meanwhile.
bool mark_sent(db::Conn& db, std::int64_t id, const std::string& now);
// Records a failed attempt: the error, and either the moment to try again or, with none, that the
// schedule gave up now. False when the mail was not waiting any more.
bool mark_failed(db::Conn& db, std::int64_t id, const std::string& error, const std::string& now,
                 const std::optional<std::string>& retry_at);

// A mail that gave up, as the desk lists it.
struct DeadLetter {
  std::int64_t id = 0;
  std::string subject, kind, recipient, created_at, gave_up_at;
  std::int64_t attempts = 0;
  std::optional<std::string> last_error;
};
// The mail that gave up and was not retried, most recent give-up first, at most `limit`.
std::vector<DeadLetter> dead_letters(db::Conn& db, int limit);
// Puts a mail that gave up back in the queue with a fresh schedule, due at `now`. False when it
// is not a dead letter (unknown, already back in the queue, or sent): nothing is sent twice.
bool revive(db::Conn& db, std::int64_t id, const std::string& now);
// An outbox mail's kind and recipient, when a mail of that number exists.
struct Addressed {
  std::string kind, recipient;
};
std::optional<Addressed> find(db::Conn& db, std::int64_t id);

// The queue as the configuration reads it.
struct Queue {
  std::int64_t waiting = 0;        // not sent and not given up
  std::int64_t overdue = 0;        // of those, due before `overdue_before` and still not sent
  std::int64_t sent_since = 0;     // sent after `since`
  std::int64_t gave_up_since = 0;  // gave up after `since` and not retried
  std::int64_t dead = 0;           // every dead letter
  std::optional<std::string> last_sent_at;
};
Queue queue(db::Conn& db, const std::string& since, const std::string& overdue_before);

}  // namespace umbra::mail::store
