/*
 * Finds airports by one SQL query, ranking an exact identifier first, then identifier prefixes,
 * then name or place matches.
 */
#include "airports/store.hpp"

#include "core/http.hpp"

namespace umbra::airports::store {

namespace {
std::string like_pattern(const std::string& q) {
  std::string out;
  for (char c : q) {
    // The backslash is escaped too, since it is the ESCAPE character: `a_b` becomes `a\_b`.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}
}  // namespace

std::vector<umbra::store::Airport> suggest(db::Conn& db, const std::string& q, int limit) {
  auto st = db.prepare(
      "SELECT ident, name, place FROM airports WHERE ident LIKE ?1 ESCAPE '\\' OR name LIKE ?2 ESCAPE '\\' "
      "OR place LIKE ?2 ESCAPE '\\' ORDER BY CASE WHEN ident = ?3 THEN 0 WHEN ident LIKE ?1 ESCAPE '\\' THEN 1 "
      "ELSE 2 END, ident LIMIT ?4");
  auto pattern = like_pattern(q);
  // ?3 takes the unescaped text because `=` knows no escapes.
  st.args(upper(pattern) + "%", "%" + pattern + "%", upper(q), limit);
  std::vector<umbra::store::Airport> out;
  while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), 0, 0});
  return out;
}

}  // namespace umbra::airports::store
