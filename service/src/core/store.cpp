/*
 * Prepares the data folder for a single server: it locks the folder, migrates the database, then
 * fills the airport table, in that order, so the database is opened only by the lock's holder. The
 * caller gets back the path and the lock, not the connection, and must keep that value alive while
 * it uses the database. The first fill runs its own transaction and skips a table with rows, while
 * a reload updates rows inside the caller's.
 */
#include "store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "crypto.hpp"
#include "embedded.hpp"

namespace umbra::store {

// Closing the descriptor already held lets go of its lock before the other's is taken over; the
// source is left at -1 so its destructor cannot close the moved descriptor. Without the
// self-check, a self-move would close the lock being kept.
FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}
FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {
// Splits one CSV line with quoted fields ("" inside quotes is a quote).
std::vector<std::string> csv_fields(const std::string& line) {
  // Starting with one empty field makes n unquoted commas give n + 1 fields: A,"B, ""C""", becomes
  // A, then B, "C", then an empty field.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // The doubled quote must be tested before the closing one, or "" would end the quoted part.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      // A carriage return outside quotes is dropped, since getline leaves it on lines ending in
      // CRLF.
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}
}  // namespace

Status load_airports(db::Conn& conn, std::string_view csv) {
  try {
    auto count = conn.prepare("SELECT COUNT(*) FROM airports");
    count.step();
    if (count.i64(0) > 0) return Status::done();
    db::Tx tx(conn, db::Tx::Kind::Immediate);
    std::istringstream in{std::string(csv)};
    std::string line;
    std::getline(in, line);  // header
    int row = 1;
    while (std::getline(in, line)) {
      ++row;
      if (line.empty()) continue;
      auto f = csv_fields(line);
      if (f.size() != 5)
        return internal("airports line " + std::to_string(row) + " has " + std::to_string(f.size()) + " fields");
      auto st = conn.prepare("INSERT INTO airports (ident, name, place, latitude, longitude) VALUES (?, ?, ?, ?, ?)");
      // stod throws when a field does not start with a number, and the catch below turns that into
      // a failed status.
      st.args(f[0], f[1], f[2], std::stod(f[3]), std::stod(f[4])).run();
    }
    tx.commit();
    return Status::done();
  } catch (const std::exception& e) {
    return internal(std::string("airports: ") + e.what());
  }
}

Result<AirportsRead> reload_airports(db::Conn& conn, std::string_view csv) {
  // The whole list is read and checked before anything is written, so a bad list changes nothing.
  struct Row {
    std::vector<std::string> f;
    double latitude, longitude;
  };
  std::vector<Row> rows;
  std::istringstream in{std::string(csv)};
  std::string line;
  std::getline(in, line);  // header
  int number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    auto f = csv_fields(line);
    char* end_lat = nullptr;
    char* end_lon = nullptr;
    double lat = f.size() == 5 ? std::strtod(f[3].c_str(), &end_lat) : 0;
    double lon = f.size() == 5 ? std::strtod(f[4].c_str(), &end_lon) : 0;
    // The field count is tested first, so a short row never has f[3] or f[4] read. An end pointer
    // still at the field's start means strtod found no number.
    if (f.size() != 5 || f[0].empty() || end_lat == f[3].c_str() || end_lon == f[4].c_str())
      return invalid(nullptr, "Line " + std::to_string(number) + " of the airport list cannot be read.");
    rows.push_back({std::move(f), lat, lon});
  }
  auto count = [&] {
    auto st = conn.prepare("SELECT COUNT(*) FROM airports");
    st.step();
    return st.i64(0);
  };
  auto known = count();
  for (const auto& r : rows)
    conn.prepare(
            "INSERT INTO airports (ident, name, place, latitude, longitude) VALUES (?, ?, ?, ?, ?) "
            "ON CONFLICT (ident) DO UPDATE SET name = excluded.name, place = excluded.place, "
            "latitude = excluded.latitude, longitude = excluded.longitude")
        .args(r.f[0], r.f[1], r.f[2], r.latitude, r.longitude)
        .run();
  // Updating a known airport leaves the row count alone, so the difference is the new ones: 12
  // rows of which 10 are known give read 12, added 2. A repeated ident counts twice as read, and
  // its last row wins.
  return AirportsRead{static_cast<std::int64_t>(rows.size()), count() - known};
}

bool load_airports(db::Conn& conn, std::string_view csv, std::string& error) {
  auto done = load_airports(conn, csv);
  if (!done) error = done.error();
  return done.ok();
}

Result<Opened> open(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return internal("cannot create " + dir + ": " + ec.message());
  int fd = ::open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // LOCK_NB makes a second server fail at once instead of waiting.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    return internal("another server is using " + dir);
  }
  // The lock object owns the descriptor from here, so each failed return below releases it.
  Opened opened{dir + "/umbra.db", FolderLock(fd)};
  auto conn = db::Conn::open(opened.db_path);
  if (!conn) return conn.failure();
  if (auto done = db::migrate(**conn, embedded::migrations()); !done) return done.failure();
  if (auto done = load_airports(**conn, embedded::airports_csv()); !done) return done.failure();
  return opened;
}

std::string new_id(std::string_view prefix) { return std::string(prefix) + crypto::random_token(12); }

std::optional<Airport> airport(db::Conn& conn, const std::string& ident) {
  auto st = conn.prepare("SELECT ident, name, place, latitude, longitude FROM airports WHERE ident = ?");
  st.args(ident);
  if (!st.step()) return std::nullopt;
  return Airport{st.text(0), st.text(1), st.text(2), st.real(3), st.real(4)};
}

}  // namespace umbra::store
