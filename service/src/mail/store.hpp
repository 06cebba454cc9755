#pragma once
// The SQL of the outbox as the mail drain reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::mail::store {

struct Mail {
  std::int64_t id;
  std::string to, subject, body, created_at;
};
// Unsent mail whose time has come, oldest first, at most `limit`.
std::vector<Mail> due(db::Conn& db, const std::string& now, int limit);
void mark_sent(db::Conn& db, std::int64_t id, const std::string& now);

}  // namespace umbra::mail::store
