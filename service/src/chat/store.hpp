#pragma once
// The SQL of job conversations: messages and read marks.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "jobs/store.hpp"

namespace umbra::chat::store {

// Marks the conversation read by the user up to `at`; a mark never moves back.
void mark_seen(db::Conn& db, std::int64_t job_id, std::int64_t user_id, const std::string& at);
struct Seen {
  std::optional<std::string> op, mechanic;
};
Seen seen(db::Conn& db, std::int64_t job_id, std::int64_t operator_id, std::int64_t mechanic_id);
// Every message of the job's conversation, in the order they were stored.
std::vector<jobs::store::Message> messages(db::Conn& db, std::int64_t job_id);
// The stamp of the job's latest message, if it has one.
std::optional<std::string> last_message_at(db::Conn& db, std::int64_t job_id);
// `client_key` is the idempotency key the message was sent with, when it had one.
void add_message(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t sender_id,
                 const std::string& sender_role, const std::string& body, const std::string& at,
                 const std::optional<std::string>& client_key = std::nullopt);
// The idempotency keys of one sender's messages on a job, by message id.
std::map<std::string, std::string> client_keys(db::Conn& db, std::int64_t job_id, std::int64_t sender_id);
std::string full_name(db::Conn& db, std::int64_t user_id);

// One job's conversation as the desk lists it, with its newest message.
struct Monitored {
  std::string job_id, tail, airport, status, operator_name;
  std::optional<std::string> mechanic_name;
  std::int64_t count;
  std::string last_role, last_sender, last_body, last_at;
};
// Every job with messages, the most recently active first, at most `limit` + 1 (the extra one
// says there are more).
std::vector<Monitored> monitored(db::Conn& db, int limit);

}  // namespace umbra::chat::store
