#pragma once
// The SQL of job conversations: messages and read marks.

#include <cstdint>
#include <optional>
#include <string>

#include "core/db.hpp"

namespace umbra::chat::store {

void mark_seen(db::Conn& db, std::int64_t job_id, std::int64_t user_id, const std::string& at);
struct Seen {
  std::optional<std::string> op, mechanic;
};
Seen seen(db::Conn& db, std::int64_t job_id, std::int64_t operator_id, std::int64_t mechanic_id);
void add_message(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t sender_id,
                 const std::string& sender_role, const std::string& body, const std::string& at);
std::string full_name(db::Conn& db, std::int64_t user_id);

}  // namespace umbra::chat::store
