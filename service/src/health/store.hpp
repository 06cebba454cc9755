#pragma once
// The SQL behind the configuration page: the last run of each step, the app builds in use, and the
// evidence of real work each outside service leaves in the store. Nothing here decides.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"

namespace umbra::health::store {

// The last run of a step ("airports", "faa", "alert", "drain").
struct Run {
  bool ok = false;
  std::string message, at;
  std::optional<std::string> last_ok_at;
};
std::optional<Run> last_run(db::Conn& db, const std::string& key);
void record_run(db::Conn& db, const std::string& key, bool ok, const std::string& message, const std::string& now);

// Sessions seen since `since`, by the build they use: platform and version (either may be missing).
struct BuildRow {
  std::optional<std::string> platform, version;
  std::int64_t devices = 0;
};
std::vector<BuildRow> builds(db::Conn& db, const std::string& since);

// What work left behind: card payments, photos, hosted pages, human checks, airports.
struct Work {
  std::int64_t payments_since = 0;
  std::optional<std::string> last_payment_at;
  std::int64_t photos = 0;
  std::optional<std::string> last_photo_at;
  std::int64_t payouts_ready = 0, ids_verified = 0;
  std::int64_t proofs_used_since = 0;
  std::int64_t airports = 0;
};
Work work(db::Conn& db, const std::string& since);

}  // namespace umbra::health::store
