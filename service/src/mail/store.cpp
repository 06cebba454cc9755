#include "mail/store.hpp"

namespace umbra::mail::store {

std::vector<Mail> due(db::Conn& db, const std::string& now, int limit) {
  auto st = db.prepare(
      "SELECT id, to_email, subject, body, created_at FROM outbox WHERE sent_at IS NULL "
      "AND (not_before IS NULL OR not_before <= ?) ORDER BY id LIMIT ?");
  st.args(now, limit);
  std::vector<Mail> out;
  while (st.step()) out.push_back({st.i64(0), st.text(1), st.text(2), st.text(3), st.text(4)});
  return out;
}

void mark_sent(db::Conn& db, std::int64_t id, const std::string& now) {
  db.prepare("UPDATE outbox SET sent_at = ? WHERE id = ? AND sent_at IS NULL").args(now, id).run();
}

}  // namespace umbra::mail::store
