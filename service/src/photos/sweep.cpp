/*
 * Clears away photos that were asked for but not confirmed in time, together with files that have
 * no record. Records go first, in one committed transaction, and their files follow. A second pass
 * walks the folder for old leftovers, such as partial uploads, using the same cutoff.
 */
#include "photos/sweep.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "photos/object_store.hpp"
#include "photos/photos.hpp"
#include "photos/store.hpp"

namespace umbra::photos {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> remove_records(App& app, std::int64_t cutoff_ms) {
  auto lease = app.pool.acquire();
  std::unique_lock guard(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto ids = store::remove_unconfirmed(*lease, clock::iso(cutoff_ms));
  // Committed before any file is touched. If the process ends in between, the files left behind
  // have no record and a later sweep takes them as strays.
  tx.commit();
  return ids;
}

// When a file was last written, in milliseconds since 1970.
std::optional<std::int64_t> written_ms(const fs::directory_entry& entry) {
  std::error_code ec;
  auto at = entry.last_write_time(ec);
  if (ec) return std::nullopt;
  // The file clock may count from another starting point, so the time is converted before it is
  // compared.
  auto system = std::chrono::file_clock::to_sys(at);
  return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// Files old enough that no upload can still be writing them, whose photo has no record.
int remove_strays(App& app, const fs::path& folder, std::int64_t cutoff_ms) {
  std::error_code ec;
  std::vector<fs::path> old;
  // A folder that can't be opened sets `ec` and yields no entries. Paths are gathered first, so
  // nothing is deleted during the walk.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    auto written = written_ms(entry);
    if (written && *written < cutoff_ms) old.push_back(entry.path());
  }
  int removed = 0;
  auto lease = app.pool.acquire();
  for (const auto& path : old) {
    auto name = path.filename().string();
    // Names that aren't photo ids, such as ".incoming-" files, skip the lookup and are removed. A
    // file with a record in any state stays.
    if (valid_photo_id(name) && store::exists(*lease, name)) continue;
    removed += fs::remove(path, ec) ? 1 : 0;
  }
  return removed;
}

}  // namespace

Swept sweep_unconfirmed(App& app, std::int64_t now_ms) {
  const std::int64_t cutoff = now_ms - kUnconfirmedLifeMs;
  const auto folder = ObjectStore::folder(app);
  Swept swept;
  std::error_code ec;
  for (const auto& id : remove_records(app, cutoff)) {
    ++swept.photos;
    // Counts only files that were there: a photo whose upload never came adds one to `photos` and
    // nothing to `files`.
    swept.files += fs::remove(folder / id, ec) ? 1 : 0;
  }
  swept.files += remove_strays(app, folder, cutoff);
  return swept;
}

}  // namespace umbra::photos
