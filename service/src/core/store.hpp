#pragma once
// The data folder: one SQLite file, guarded against a second server, migrated on open.

#include <optional>
#include <string>
#include <string_view>

#include "db.hpp"
#include "result.hpp"

namespace umbra::store {

// Holds an exclusive lock on the data folder for the life of the server.
class FolderLock {
 public:
  FolderLock() = default;
  explicit FolderLock(int fd) : fd_(fd) {}
  FolderLock(FolderLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FolderLock& operator=(FolderLock&& o) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  int fd_ = -1;
};

struct Opened {
  std::string db_path;
  FolderLock lock;
};

// Creates the folder when missing, takes its lock, migrates the store and loads the airports.
Result<Opened> open(const std::string& dir);
// Loads the airport table from CSV text (ident,name,place,latitude,longitude) when it is empty.
Status load_airports(db::Conn& conn, std::string_view csv);
// The same with the reason in a text (the unit tests' fixtures).
bool load_airports(db::Conn& conn, std::string_view csv, std::string& error);
// Reads the airport list again into the table, inside the caller's transaction: new airports are
// added and known ones take the list's name, place and position. Airports no longer on the list
// stay, since jobs name them. Gives how many were read and how many of those were new.
struct AirportsRead {
  std::int64_t read = 0, added = 0;
};
Result<AirportsRead> reload_airports(db::Conn& conn, std::string_view csv);

// The airport table is reference data loaded with the store; the airports domain searches it.
// An opaque identifier: a prefix and 16 random URL-safe characters.
std::string new_id(std::string_view prefix);

struct Airport {
  std::string ident;
  std::string name;
  std::string place;
  double latitude = 0;
  double longitude = 0;
};
std::optional<Airport> airport(db::Conn& conn, const std::string& ident);

}  // namespace umbra::store
