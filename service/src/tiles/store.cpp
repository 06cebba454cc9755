/*
 * Looks tiles up in SQLite through one shared connection. `open()` fails early if either table is
 * missing, and copies the whole metadata table into memory before the store is handed out, so
 * `metadata()` needs no lock later. `tile()` holds the mutex from preparing its statement until
 * the bytes are copied out, so callers on several threads take turns.
 */
#include "tiles/store.hpp"

namespace umbra::tiles {

namespace {
struct Finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalizer>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return nullptr;
  return Statement(raw);
}

std::string column_text(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}
}  // namespace

std::unique_ptr<TileStore> TileStore::open(const std::string& path, std::string& error) {
  sqlite3* raw = nullptr;
  // The file is replaced whole by the build, never changed in place, so no locking is needed.
  std::string uri = "file:" + path + "?mode=ro&immutable=1";
  int rc = sqlite3_open_v2(uri.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Takes ownership before `rc` is looked at, because SQLite usually hands back a connection even
  // when opening fails, and that one must be closed too.
  std::unique_ptr<TileStore> store(new TileStore(raw));
  if (rc != SQLITE_OK) {
    error = "cannot open the tile set " + path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
    return nullptr;
  }
  auto meta = prepare(raw, "SELECT name, value FROM metadata");
  auto tiles = prepare(raw, "SELECT 1 FROM tiles LIMIT 1");
  if (!meta || !tiles) {
    error = "the tile set " + path + " is not an MBTiles file: " + sqlite3_errmsg(raw);
    return nullptr;
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(meta.get())) == SQLITE_ROW)
    store->metadata_[column_text(meta.get(), 0)] = column_text(meta.get(), 1);
  if (step != SQLITE_DONE || sqlite3_step(tiles.get()) == SQLITE_ERROR) {
    error = "the tile set " + path + " cannot be read: " + sqlite3_errmsg(raw);
    return nullptr;
  }
  return store;
}

// The row is flipped before the lookup: at z = 2, y = 0 becomes row 3 and y = 3 becomes row 0.
// Nothing is range-checked here; `serve_tile` does that first.
std::optional<std::string> TileStore::tile(int z, std::int64_t x, std::int64_t y) {
  // MBTiles counts rows from the bottom of the map.
  std::int64_t row = (std::int64_t{1} << z) - 1 - y;
  std::lock_guard lock(mutex_);
  auto s = prepare(db_.get(), "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?");
  if (!s) return std::nullopt;
  sqlite3_bind_int(s.get(), 1, z);
  sqlite3_bind_int64(s.get(), 2, x);
  sqlite3_bind_int64(s.get(), 3, row);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::nullopt;
  // The blob belongs to the statement, so it is copied before `s` is finalized. An empty blob
  // comes back as a null pointer with length 0.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(s.get(), 0));
  return std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)));
}

}  // namespace umbra::tiles
