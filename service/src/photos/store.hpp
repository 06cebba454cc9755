#pragma once
// The SQL of job photos: the record of each photo and the state of its one upload.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::photos::store {

struct Photo {
  std::string public_id, content_type, uploader_name, uploader_role, state, asked_at;
  std::optional<std::string> caption, confirmed_at;
  std::int64_t job_id = 0, uploader_id = 0, size_bytes = 0;
};

void add(db::Conn& db, const std::string& public_id, std::int64_t job_id, std::int64_t uploader_id,
         const std::string& uploader_role, const std::string& content_type, std::int64_t size_bytes,
         const std::string& at, const std::optional<std::string>& caption = std::nullopt);
std::optional<Photo> find(db::Conn& db, const std::string& public_id);
// The job's confirmed photos, oldest first.
std::vector<Photo> confirmed(db::Conn& db, std::int64_t job_id);
std::int64_t count_confirmed(db::Conn& db, std::int64_t job_id);
// Moves a photo from one state to another; false when it was not in `from` (someone else moved it).
bool move(db::Conn& db, const std::string& public_id, const std::string& from, const std::string& to);
// Confirms a stored photo; false when it was not stored.
bool confirm(db::Conn& db, const std::string& public_id, const std::string& at);
// Deletes every photo not confirmed that was asked for before `before`; gives their ids.
std::vector<std::string> remove_unconfirmed(db::Conn& db, const std::string& before);
// Whether a photo of that id has a record, in any state.
bool exists(db::Conn& db, const std::string& public_id);

}  // namespace umbra::photos::store
