#pragma once
// SQLite access: an owning connection, prepared statements with bound parameters only,
// a pool that hands one connection to each request, and numbered migrations.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace umbra::db {

// A storage failure inside a request (disk full, corrupt file). Caught at the route
// boundary and answered as a plain 500 that names nothing internal.
struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ConnCloser {
  void operator()(sqlite3* c) const { sqlite3_close_v2(c); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// One bound parameter: null, whole number, real number or text.
struct Null {};

class Stmt {
 public:
  Stmt(sqlite3* conn, sqlite3_stmt* raw) : conn_(conn), stmt_(raw) {}
  Stmt& bind(int index, std::nullptr_t);
  Stmt& bind(int index, std::int64_t value);
  Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Stmt& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, std::string_view value);
  Stmt& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Stmt& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  template <typename T>
  Stmt& bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }
  // Binds every argument in order, starting at parameter 1.
  template <typename... Args>
  Stmt& args(const Args&... values) {
    int i = 1;
    (bind(i++, values), ...);
    return *this;
  }
  // Advances one row; false when the statement is done. Throws Fault on failure.
  bool step();
  // Runs to completion and returns the number of rows changed.
  int run();
  bool null(int col) const { return sqlite3_column_type(stmt_.get(), col) == SQLITE_NULL; }
  std::int64_t i64(int col) const { return sqlite3_column_int64(stmt_.get(), col); }
  int i32(int col) const { return sqlite3_column_int(stmt_.get(), col); }
  double real(int col) const { return sqlite3_column_double(stmt_.get(), col); }
  std::string text(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<std::int64_t> opt_i64(int col) const;
  std::optional<double> opt_real(int col) const;

 private:
  sqlite3* conn_;
  std::unique_ptr<sqlite3_stmt, StmtFinalizer> stmt_;
};

class Conn {
 public:
  // Opens (creating) the file with WAL, foreign keys and a busy timeout.
  static Result<std::unique_ptr<Conn>> open(const std::string& path);
  // The same for callers that want the reason in a text (the unit tests' fixtures).
  static std::unique_ptr<Conn> open(const std::string& path, std::string& error);
  Stmt prepare(std::string_view sql);
  // Runs a script of statements without parameters (migrations, pragmas).
  Status exec_script(const std::string& sql);
  void exec(const char* sql);
  std::int64_t last_id() const { return sqlite3_last_insert_rowid(conn_.get()); }
  sqlite3* raw() const { return conn_.get(); }

 private:
  explicit Conn(sqlite3* c) : conn_(c) {}
  std::unique_ptr<sqlite3, ConnCloser> conn_;
};

// Counts committed write transactions in this process; a cache stamped with an older count is stale.
std::uint64_t generation();

// A transaction that rolls back unless committed.
class Tx {
 public:
  enum class Kind { Deferred, Immediate };
  Tx(Conn& conn, Kind kind);
  ~Tx();
  Tx(const Tx&) = delete;
  Tx& operator=(const Tx&) = delete;
  void commit();

 private:
  Conn& conn_;
  bool open_ = true;
};

class Pool;
// A connection borrowed from the pool; returned when the lease ends.
class Lease {
 public:
  Lease(Pool& pool, std::unique_ptr<Conn> conn) : pool_(&pool), conn_(std::move(conn)) {}
  ~Lease();
  Lease(Lease&& other) noexcept = default;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Conn& operator*() { return *conn_; }
  Conn* operator->() { return conn_.get(); }

 private:
  Pool* pool_;
  std::unique_ptr<Conn> conn_;
};

class Pool {
 public:
  explicit Pool(std::string path) : path_(std::move(path)) {}
  Lease acquire();
  void give_back(std::unique_ptr<Conn> conn);

 private:
  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Conn>> idle_;
};

// A numbered schema step.
struct Migration {
  int version;
  std::string name;
  std::string sql;
};

// Brings the store up to the newest migration, each step in its own transaction.
// Refuses a store whose version is newer than this program knows.
Status migrate(Conn& conn, const std::vector<Migration>& steps);
// The same with the reason in a text (the unit tests' fixtures).
bool migrate(Conn& conn, const std::vector<Migration>& steps, std::string& error);
int schema_version(Conn& conn);

}  // namespace umbra::db
