// The full job record, cut to what the viewer may see.
#include "clock.hpp"
#include "geo.hpp"
#include "jobs.hpp"

namespace umbra::jobs {

namespace {
using nlohmann::json;

// Entries with the same time fall back to id, which keeps them in the order they were added. The
// id goes out with a prefix: row 7 becomes "t7".
json timeline(db::Conn& conn, const Job& job) {
  auto st = conn.prepare("SELECT id, status, note, at FROM timeline WHERE job_id = ? ORDER BY at, id");
  st.args(job.id);
  json list = json::array();
  while (st.step())
    list.push_back({{"id", "t" + std::to_string(st.i64(0))}, {"status", st.text(1)}, {"note", or_null(st.opt_text(2))},
                    {"at", st.text(3)}});
  return list;
}

// The inner query takes the newest 50 and the outer one turns them back to oldest first: of 120
// messages, the last 50 come out in reading order. Sorting ascending inside the inner query would
// keep the oldest 50 instead.
json messages(db::Conn& conn, const Job& job, const User& viewer) {
  auto st = conn.prepare(
      "SELECT * FROM (SELECT m.id, m.public_id, m.sender_role, u.full_name, m.body, m.at, m.sender_id "
      "FROM messages m JOIN users u ON u.id = m.sender_id WHERE m.job_id = ? ORDER BY m.id DESC LIMIT 50) "
      "ORDER BY id");
  st.args(job.id);
  json list = json::array();
  while (st.step())
    list.push_back({{"id", st.text(1)}, {"senderRole", st.text(2)}, {"senderName", st.text(3)}, {"body", st.text(4)},
                    {"at", st.text(5)}, {"mine", st.i64(6) == viewer.id}});
  return list;
}

// The viewer's own messages do not count. COALESCE covers a viewer with no chat_seen row: a
// comparison with NULL matches nothing, so without it their count would be 0. Times are compared
// as text, which relies on one uniform format.
std::int64_t unread(db::Conn& conn, const Job& job, const User& viewer) {
  auto st = conn.prepare(
      "SELECT COUNT(*) FROM messages m WHERE m.job_id = ?1 AND m.sender_id != ?2 AND m.at > "
      "COALESCE((SELECT seen_at FROM chat_seen WHERE job_id = ?1 AND user_id = ?2), '')");
  st.args(job.id, viewer.id);
  // COUNT(*) yields a row even when nothing matches, so the result of step needs no check.
  st.step();
  return st.i64(0);
}

// The LEFT JOIN keeps a mechanic whose home base is not in the airports table; a plain join would
// drop their answer from the operator's choice.
json responses(db::Conn& conn, const Job& job) {
  auto st = conn.prepare(
      "SELECT u.public_id, u.full_name, m.home_base, a.latitude, a.longitude, m.is_ia, r.eta_minutes, r.note, r.at "
      "FROM responses r JOIN users u ON u.id = r.mechanic_id JOIN mechanics m ON m.user_id = r.mechanic_id "
      "LEFT JOIN airports a ON a.ident = m.home_base WHERE r.job_id = ?");
  st.args(job.id);
  // Each answer is paired with its arrival time, which serves as the sort key and is dropped when
  // the list is built.
  std::vector<std::pair<std::int64_t, json>> rows;
  while (st.step()) {
    auto at = clock::parse_iso(st.text(8)).value_or(0);
    // Arrival counts from when the answer was given. An answer at 10:00 with 90 minutes arrives by
    // 11:30, so it sorts after one given at 10:20 with 45 minutes, due at 11:05.
    auto arrives = at + st.i64(6) * clock::kMinute;
    json miles = st.null(3) ? json(nullptr)
                            : json(geo::round_tenth(geo::miles_between(st.real(3), st.real(4), job.latitude, job.longitude)));
    auto note = st.text(7);
    rows.emplace_back(arrives, json{{"mechanicId", st.text(0)}, {"name", st.text(1)}, {"homeBase", st.text(2)},
                                    {"miles", miles}, {"isIA", st.i32(5) != 0}, {"reviewCount", 0},
                                    {"avgRating", nullptr}, {"arrivesBy", clock::iso(arrives)},
                                    {"note", note.empty() ? json(nullptr) : json(note)}});
  }
  // Soonest arrival first: the operator's page marks the first answer as the soonest.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json list = json::array();
  for (auto& r : rows) list.push_back(std::move(r.second));
  return list;
}

// Null means this mechanic has not answered the job.
json my_response(db::Conn& conn, const Job& job, const User& viewer) {
  auto st = conn.prepare("SELECT eta_minutes, note, at FROM responses WHERE job_id = ? AND mechanic_id = ?");
  st.args(job.id, viewer.id);
  if (!st.step()) return nullptr;
  return json{{"etaMinutes", st.i64(0)}, {"note", st.text(1)}, {"at", st.text(2)}};
}

// Dereferences mechanic_id without a test, so the caller must make sure a mechanic is assigned, as
// full_record does. A missing phone leaves the key out rather than setting it to null.
json assigned_mechanic(db::Conn& conn, const Job& job, bool with_phone) {
  auto st = conn.prepare(
      "SELECT u.public_id, u.full_name, m.home_base, u.phone FROM users u JOIN mechanics m ON m.user_id = u.id "
      "WHERE u.id = ?");
  st.args(*job.mechanic_id);
  if (!st.step()) return nullptr;
  json m{{"id", st.text(0)}, {"fullName", st.text(1)}, {"homeBase", st.text(2)}};
  if (with_phone && !st.null(3)) m["phone"] = st.text(3);
  return m;
}

// Null until a position has been stored for the job.
json position(db::Conn& conn, const Job& job) {
  auto st = conn.prepare("SELECT latitude, longitude, accuracy_m, at FROM positions WHERE job_id = ?");
  st.args(job.id);
  if (!st.step()) return nullptr;
  return json{{"latitude", st.real(0)}, {"longitude", st.real(1)}, {"accuracyM", or_null(st.opt_i64(2))}, {"at", st.text(3)}};
}

// None and Browser have no role name; the null pointer makes full_record leave viewerRole out.
const char* role_name(Relation rel) {
  switch (rel) {
    case Relation::Operator: return "OPERATOR";
    case Relation::Mechanic: return "MECHANIC";
    case Relation::Staff: return "ADMIN";
    default: return nullptr;
  }
}
}  // namespace

// Starts from list_item and adds to it. The relation passed in decides what is shown, so it must
// be the one worked out for this viewer and this job; a Browser gets the job without the mechanic,
// the position or the chat.
json full_record(Ctx& ctx, const Job& job, Relation rel) {
  const auto& viewer = ctx.me();
  std::optional<double> miles;
  if (viewer.is_mechanic())
    if (auto base = home_base(ctx.db, viewer.id))
      miles = geo::miles_between(base->latitude, base->longitude, job.latitude, job.longitude);
  json r = list_item(job, miles);
  bool party = rel == Relation::Operator || rel == Relation::Mechanic || rel == Relation::Staff;
  if (auto role = role_name(rel)) r["viewerRole"] = role;
  r["held"] = job.held();
  r["onHold"] = job.on_hold;
  r["onHoldMessage"] = job.on_hold ? json(job.on_hold_message.value_or("Vazovodo has put this job on hold."))
                                   : json(nullptr);
  r["etaAt"] = job.eta_at ? json(*job.eta_at) : json(nullptr);
  r["aircraftLocation"] = {{"latitude", job.latitude}, {"longitude", job.longitude}};
  r["paymentStatus"] = job.payment_status;
  r["closedOut"] = job.closed_out;
  r["canAddPhotos"] = false;
  r["canReadRecords"] = false;
  r["timeline"] = timeline(ctx.db, job);
  // The contact goes to the assigned mechanic alone; the operator and staff get null here too.
  r["contact"] = rel == Relation::Mechanic ? json{{"name", job.contact_name}, {"phone", job.contact_phone}} : json(nullptr);
  // The mechanic_id test guards the dereference inside assigned_mechanic.
  r["mechanic"] = job.mechanic_id && party ? assigned_mechanic(ctx.db, job, true) : json(nullptr);
  r["mechanicPosition"] = party && job.status == "EN_ROUTE" ? position(ctx.db, job) : json(nullptr);
  r["chatUnread"] = 0;
  // Without an assigned mechanic, or for a viewer who is not a party, the `messages` key is absent
  // while chatUnread stays 0.
  if (party && job.mechanic_id) {
    r["messages"] = messages(ctx.db, job, viewer);
    r["chatUnread"] = unread(ctx.db, job, viewer);
  }
  // The operator and staff see all the answers, a mechanic just their own, so mechanics do not see
  // what others offered through this record.
  if (job.match_mode == "CHOOSE") {
    if (rel == Relation::Operator || rel == Relation::Staff) r["responses"] = responses(ctx.db, job);
    if (viewer.is_mechanic()) r["myResponse"] = my_response(ctx.db, job, viewer);
  }
  return r;
}

}  // namespace umbra::jobs
