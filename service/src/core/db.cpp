/*
 * Wraps SQLite so that failed statements and transactions throw Fault, while opening, scripts and
 * migrations report through a Status or Result. A request takes a Lease from the Pool, runs
 * statements on its connection and wraps changes in a Tx, which must end before the Lease does.
 * Connections are opened without SQLite's own locking, so two threads must not use one at the same
 * time. What connections share in this process is the commit counter and the pool's idle list.
 */
#include "db.hpp"

#include <atomic>

namespace umbra::db {

namespace {
// Raised only by Tx::commit, so a write that caches must notice has to go through a Tx.
std::atomic<std::uint64_t> g_generation{0};
}

std::uint64_t generation() { return g_generation.load(); }

namespace {
[[noreturn]] void fault(sqlite3* conn, const char* what) {
  // The message is read at once, because the next call on the same connection can replace it.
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
Stmt& Stmt::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be gone before step
  // runs. The length is passed along, so the view needs no closing zero.
  check_bind(conn_,
             sqlite3_bind_text(stmt_.get(), index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Everything but a row or a normal end throws, including a lock still held by another connection
  // when the busy timeout runs out.
  fault(conn_, "step");
}

int Stmt::run() {
  while (step()) {
  }
  // SQLite reports the latest INSERT, UPDATE or DELETE on the connection, so the number means
  // something only after such a statement.
  return sqlite3_changes(conn_);
}

std::string Stmt::text(int col) const {
  const auto* p = sqlite3_column_text(stmt_.get(), col);
  // NULL comes back as empty text here; use opt_text where the two must be told apart.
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

Result<std::unique_ptr<Conn>> Conn::open(const std::string& path) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the result is checked, because SQLite usually hands out a handle even when
  // opening fails and it must still be closed.
  std::unique_ptr<Conn> conn(new Conn(raw));
  if (rc != SQLITE_OK) return internal(raw ? sqlite3_errmsg(raw) : "cannot open the store");
  // A statement that meets a lock waits up to ten seconds before it fails.
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_extended_result_codes(raw, 1);
  // Checkpoints are the server's background job (a checkpoint inside a commit stalls every writer).
  if (auto set = conn->exec_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; "
                                   "PRAGMA wal_autocheckpoint=0;");
      !set)
    return set.failure();
  return conn;
}

std::unique_ptr<Conn> Conn::open(const std::string& path, std::string& error) {
  auto opened = open(path);
  if (!opened) {
    error = opened.error();
    return nullptr;
  }
  return std::move(opened).value();
}

Stmt Conn::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // Only the first statement in the text is compiled. The resulting Stmt holds a plain pointer to
  // the connection, so it must not be used after the Conn is gone.
  int rc = sqlite3_prepare_v2(conn_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  if (rc != SQLITE_OK) fault(conn_.get(), "prepare");
  return Stmt(conn_.get(), raw);
}

Status Conn::exec_script(const std::string& sql) {
  char* msg = nullptr;
  // Execution stops at the first failing statement, and earlier ones stay in effect unless a
  // transaction surrounds the script, as in migrate.
  int rc = sqlite3_exec(conn_.get(), sql.c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return Status::done();
  std::string error = msg ? msg : sqlite3_errmsg(conn_.get());
  sqlite3_free(msg);
  return internal(error);
}

void Conn::exec(const char* sql) {
  if (auto done = exec_script(sql); !done) throw Fault(done.error());
}

// Immediate takes the write lock at the start, where waiting for it is still possible. A deferred
// transaction that has read and then wants to write can be refused at once if another writer got
// in between.
Tx::Tx(Conn& conn, Kind kind) : conn_(conn) { conn_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN"); }
Tx::~Tx() {
  if (!open_) return;
  // Straight to SQLite, which cannot throw: a failed rollback is not reported from a destructor, and the
  // pool rolls back again when the connection comes back.
  sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}
void Tx::commit() {
  // If COMMIT throws, `open_` is still true, so the destructor rolls back and the counter stays
  // put.
  conn_.exec("COMMIT");
  open_ = false;
  g_generation.fetch_add(1);
}

Lease::~Lease() {
  // A moved-from lease still has its pool pointer but no connection, so it gives nothing back.
  if (!pool_ || !conn_) return;
  // Giving the connection back fails only for want of memory; the connection is then closed instead.
  try {
    pool_->give_back(std::move(conn_));
  } catch (...) {
  }
}

Lease Pool::acquire() {
  {
    // The lock covers only the idle list; opening a new connection happens outside it, so a slow
    // open does not hold up others. The number of connections has no upper limit here.
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn));
    }
  }
  auto conn = Conn::open(path_);
  if (!conn) throw Fault("open: " + conn.error());
  return Lease(*this, std::move(conn).value());
}

void Pool::give_back(std::unique_ptr<Conn> conn) {
  // Autocommit is off while a transaction is open. It is rolled back before the connection goes
  // idle, as the next borrower's BEGIN would fail otherwise.
  if (sqlite3_get_autocommit(conn->raw()) == 0) {
    (void)conn->exec_script("ROLLBACK");
  }
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
}

// A new store reports version 0, so a migration must be numbered 1 or higher to run.
int schema_version(Conn& conn) {
  auto st = conn.prepare("PRAGMA user_version");
  st.step();
  return st.i32(0);
}

Status migrate(Conn& conn, const std::vector<Migration>& steps) {
  try {
    int current = schema_version(conn);
    // Steps must be in ascending order, since the last one is taken as the newest. A store at
    // version 3 given steps 1 to 5 runs 4 and 5.
    int newest = steps.empty() ? 0 : steps.back().version;
    if (current > newest)
      return internal("the store is version " + std::to_string(current) + ", newer than this program (" +
                      std::to_string(newest) + ")");
    for (const auto& step : steps) {
      if (step.version <= current) continue;
      Tx tx(conn, Tx::Kind::Immediate);
      if (auto done = conn.exec_script(step.sql); !done)
        return internal("migration " + std::to_string(step.version) + " (" + step.name + "): " + done.error());
      conn.exec(("PRAGMA user_version = " + std::to_string(step.version)).c_str());
      tx.commit();
    }
    return Status::done();
  } catch (const Fault& f) {
    return internal(f.what());
  }
}

bool migrate(Conn& conn, const std::vector<Migration>& steps, std::string& error) {
  auto done = migrate(conn, steps);
  if (!done) error = done.error();
  return done.ok();
}

}  // namespace umbra::db
