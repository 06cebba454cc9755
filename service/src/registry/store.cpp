/*
 * Holds one register of airmen at a time: replace empties and refills the airmen table and appends
 * to the import history, whose newest row describes that register. The two marking functions then
 * compare the mechanics' cert_key with the table, so they belong after replace. One touches
 * mechanics missing from the table and the other those in it, so their order makes no difference.
 */
#include "registry/store.hpp"

namespace umbra::registry::store {

std::optional<Import> last_import(db::Conn& db) {
  auto st = db.prepare("SELECT source, rows, digest, imported_at FROM airmen_imports ORDER BY id DESC LIMIT 1");
  if (!st.step()) return std::nullopt;
  return Import{st.text(0), st.i64(1), st.text(2), st.text(3)};
}

// The caller's transaction is what makes these statements one step; none is opened here.
void replace(db::Conn& db, const std::vector<Airman>& airmen, const Import& import) {
  db.prepare("DELETE FROM airmen").run();
  for (const auto& a : airmen)
    db.prepare("INSERT OR IGNORE INTO airmen (cert_key, name, ratings) VALUES (?, ?, ?)")
        .args(a.cert_key, a.name, a.ratings)
        .run();
  db.prepare("INSERT INTO airmen_imports (source, rows, digest, imported_at) VALUES (?, ?, ?, ?)")
      .args(import.source, import.rows, import.digest, import.imported_at)
      .run();
}

// A mechanic already flagged keeps the time of the first flag.
std::int64_t flag_unlisted(db::Conn& db, const std::string& now) {
  return db
      .prepare(
          "UPDATE mechanics SET faa_flagged_at = ? WHERE verification_status = 'VERIFIED' AND suspended_at IS NULL "
          "AND faa_flagged_at IS NULL AND faa_listed_at IS NOT NULL "
          "AND NOT EXISTS (SELECT 1 FROM airmen a WHERE a.cert_key = mechanics.cert_key) "
          "AND user_id IN (SELECT id FROM users WHERE deleted_at IS NULL)")
      .args(now)
      .run();
}

void mark_listed(db::Conn& db, const std::string& now) {
  db.prepare(
        "UPDATE mechanics SET faa_listed_at = ?, faa_flagged_at = NULL WHERE EXISTS (SELECT 1 FROM airmen a WHERE "
        "a.cert_key = mechanics.cert_key)")
      .args(now)
      .run();
}

std::optional<Airman> airman(db::Conn& db, const std::string& cert_key) {
  auto st = db.prepare("SELECT cert_key, name, ratings FROM airmen WHERE cert_key = ?");
  st.args(cert_key);
  if (!st.step()) return std::nullopt;
  return Airman{st.text(0), st.text(1), st.text(2)};
}

}  // namespace umbra::registry::store
