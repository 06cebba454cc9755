/*
 * Wraps the SQLite C API: failed calls throw Fault, while open, exec_script and migrate report an
 * error text instead. A caller leases a connection from the pool, prepares a statement, binds
 * values and steps through the rows; the lease hands the connection back when it ends. Tx groups
 * writes and rolls back unless commit succeeded. Commits made through Tx raise a process-wide
 * counter, which lets a cache notice that the data may have changed.
 */
#include "db.hpp"

#include <atomic>

namespace umbra::db {

namespace {
std::atomic<std::uint64_t> g_generation{0};
}

std::uint64_t generation() { return g_generation.load(); }

namespace {
[[noreturn]] void fault(sqlite3* conn, const char* what) {
  throw Fault(std::string(what) + ": " + sqlite3_errmsg(conn));
}
void check_bind(sqlite3* conn, int rc) {
  if (rc != SQLITE_OK) fault(conn, "bind");
}
}  // namespace

Stmt& Stmt::bind(int index, std::nullptr_t) {
  check_bind(conn_, sqlite3_bind_null(stmt_.get(), index));
  return *this;
}
Stmt& Stmt::bind(int index, std::int64_t value) {
  check_bind(conn_, sqlite3_bind_int64(stmt_.get(), index, value));
  return *this;
}
Stmt& Stmt::bind(int index, double value) {
  check_bind(conn_, sqlite3_bind_double(stmt_.get(), index, value));
  return *this;
}
// Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite copy the text, so
// the caller's buffer may go away before step.
Stmt& Stmt::bind(int index, std::string_view value) {
  check_bind(conn_, sqlite3_bind_text(stmt_.get(), index, value.data(), static_cast<int>(value.size()),
                                      SQLITE_TRANSIENT));
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fault(conn_, "step");
}

int Stmt::run() {
  while (step()) {
  }
  return sqlite3_changes(conn_);
}

// NULL reads as an empty string; opt_text keeps the two apart. The text is fetched before its
// length, so the length is that of the UTF-8 form.
std::string Stmt::text(int col) const {
  auto p = sqlite3_column_text(stmt_.get(), col);
  if (!p) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), col)));
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (null(col)) return std::nullopt;
  return text(col);
}
std::optional<std::int64_t> Stmt::opt_i64(int col) const {
  if (null(col)) return std::nullopt;
  return i64(col);
}
std::optional<double> Stmt::opt_real(int col) const {
  if (null(col)) return std::nullopt;
  return real(col);
}

std::unique_ptr<Conn> Conn::open(const std::string& path, std::string& error) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Wrapped before rc is looked at: SQLite usually hands back a handle even when opening fails,
  // and that handle holds the error text and still has to be closed.
  std::unique_ptr<Conn> conn(new Conn(raw));
  if (rc != SQLITE_OK) {
    error = raw ? sqlite3_errmsg(raw) : "cannot open the store";
    return nullptr;
  }
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_extended_result_codes(raw, 1);
  // Checkpoints are the server's background job (a checkpoint inside a commit stalls every writer).
  if (!conn->exec_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; "
                         "PRAGMA wal_autocheckpoint=0;", error))
    return nullptr;
  return conn;
}

Stmt Conn::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(conn_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) fault(conn_.get(), "prepare");
  return Stmt(conn_.get(), raw);
}

bool Conn::exec_script(const std::string& sql, std::string& error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(conn_.get(), sql.c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return true;
  error = msg ? msg : sqlite3_errmsg(conn_.get());
  sqlite3_free(msg);
  return false;
}

void Conn::exec(const char* sql) {
  std::string error;
  if (!exec_script(sql, error)) throw Fault(error);
}

Tx::Tx(Conn& conn, Kind kind) : conn_(conn) {
  conn_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}
Tx::~Tx() {
  if (!open_) return;
  std::string ignored;
  conn_.exec_script("ROLLBACK", ignored);
}
// If COMMIT throws, open_ stays true and the destructor rolls back. The counter goes up last, so
// whoever sees the new value can already read the committed data.
void Tx::commit() {
  conn_.exec("COMMIT");
  open_ = false;
  g_generation.fetch_add(1);
}

Lease::~Lease() {
  if (pool_ && conn_) pool_->give_back(std::move(conn_));
}

Lease Pool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn));
    }
  }
  // The file is opened outside the mutex, so a slow open does not hold up threads that return or
  // reuse connections.
  std::string error;
  auto conn = Conn::open(path_, error);
  if (!conn) throw Fault("open: " + error);
  return Lease(*this, std::move(conn));
}

void Pool::give_back(std::unique_ptr<Conn> conn) {
  // Autocommit is 0 while a transaction is open; it is rolled back so that the next holder does
  // not inherit it.
  if (sqlite3_get_autocommit(conn->raw()) == 0) {
    std::string ignored;
    conn->exec_script("ROLLBACK", ignored);
  }
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
}

int schema_version(Conn& conn) {
  auto st = conn.prepare("PRAGMA user_version");
  st.step();
  return st.i32(0);
}

// Steps must be in ascending version order, since the newest is taken from the back. Each step
// commits together with its version number: a store at 3 with steps up to 5 runs 4 and 5, and if 5
// fails it stays at 4 and resumes there on the next run.
bool migrate(Conn& conn, const std::vector<Migration>& steps, std::string& error) {
  try {
    int current = schema_version(conn);
    int newest = steps.empty() ? 0 : steps.back().version;
    if (current > newest) {
      error = "the store is version " + std::to_string(current) + ", newer than this program (" +
              std::to_string(newest) + ")";
      return false;
    }
    for (const auto& step : steps) {
      if (step.version <= current) continue;
      Tx tx(conn, Tx::Kind::Immediate);
      if (!conn.exec_script(step.sql, error)) {
        error = "migration " + std::to_string(step.version) + " (" + step.name + "): " + error;
        return false;
      }
      conn.exec(("PRAGMA user_version = " + std::to_string(step.version)).c_str());
      tx.commit();
    }
    return true;
  } catch (const Fault& f) {
    error = f.what();
    return false;
  }
}

}  // namespace umbra::db
