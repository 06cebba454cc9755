#pragma once
// Read-only access to a tile set in an MBTiles file (SQLite): tiles by their map address and the
// set's description.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace umbra::tiles {

class TileStore {
 public:
  // Opens the file read-only and checks that it holds a tile set; nullptr with a reason otherwise.
  static std::unique_ptr<TileStore> open(const std::string& path, std::string& error);

  // The stored bytes of tile (z, x, y) in the map's own row order (row 0 at the top), or nothing.
  std::optional<std::string> tile(int z, std::int64_t x, std::int64_t y);
  // The set's metadata table: name, format, minzoom, maxzoom, bounds, center, json, …
  const std::map<std::string, std::string>& metadata() const { return metadata_; }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  explicit TileStore(sqlite3* db) : db_(db) {}
  std::unique_ptr<sqlite3, Closer> db_;
  std::mutex mutex_;
  std::map<std::string, std::string> metadata_;
};

}  // namespace umbra::tiles
