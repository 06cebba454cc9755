// The job conversation and the mechanic's alert list.
#include "alerts.hpp"
#include "clock.hpp"
#include "geo.hpp"
#include "jobs.hpp"
#include "routes.hpp"
#include "store.hpp"

namespace umbra {

namespace {
using jobs::Job;
using jobs::Relation;

// Serves the conversation on an assigned job and the polling list of alerts for mechanics. Both
// chat handlers pass through conversation_job, which decides who may take part and reports the
// viewer's relation; that relation then settles whether reading leaves a mark and which role a
// message carries. The alert list works by cursor: each answer returns a time that the client
// sends back as "since", and the reply merges open jobs nearby with alerts stored for the
// mechanic.
const std::string kNoChat = "There is no conversation until a mechanic is chosen.";

// The job when the viewer has a conversation on it: an assigned job, viewed by a party to it.
std::optional<Job> conversation_job(Ctx& ctx, Relation& rel) {
  auto job = jobs::load(ctx.db, ctx.param("id"));
  // A missing job and one without a mechanic give the same empty result. Past this point
  // mechanic_id is set, which seen_times relies on when it dereferences it.
  if (!job || !job->mechanic_id) return std::nullopt;
  rel = jobs::relation(ctx.db, ctx.me(), *job);
  if (rel != Relation::Operator && rel != Relation::Mechanic && rel != Relation::Staff) return std::nullopt;
  return job;
}

json seen_times(db::Conn& conn, const Job& job) {
  auto st = conn.prepare("SELECT user_id, seen_at FROM chat_seen WHERE job_id = ? AND user_id IN (?, ?)");
  st.args(job.id, job.operator_id, *job.mechanic_id);
  // Both keys start as null, so a party who has never opened the conversation still appears in the
  // reply, as null.
  json seen{{"operator", nullptr}, {"mechanic", nullptr}};
  while (st.step()) seen[st.i64(0) == job.operator_id ? "operator" : "mechanic"] = st.text(1);
  return seen;
}

Reply chat(Ctx& ctx) {
  Relation rel{};
  auto job = conversation_job(ctx, rel);
  if (!job) return not_found(kNoChat);
  // Reading the conversation marks it read; dispatch reading it does not.
  if (rel != Relation::Staff) {
    ctx.write();
    // One row is kept per job and user, and a later visit moves its time forward. It is written
    // before seen_times runs, so the reply already shows the viewer's own visit.
    ctx.db.prepare("INSERT INTO chat_seen (job_id, user_id, seen_at) VALUES (?, ?, ?) "
                   "ON CONFLICT (job_id, user_id) DO UPDATE SET seen_at = excluded.seen_at")
        .args(job->id, ctx.me().id, clock::now_iso())
        .run();
  }
  auto record = jobs::full_record(ctx, *job, rel);
  auto op = ctx.db.prepare("SELECT full_name FROM users WHERE id = ?");
  op.args(job->operator_id);
  op.step();
  // The operator name stored on the job wins, and the account's name fills in when that is empty.
  // The "open" flag uses the same active() test as send_message, so a closed job is shown but
  // takes no new messages.
  return ok(json{{"viewerRole", record["viewerRole"]},
                 {"tail", job->tail},
                 {"airport", job->airport},
                 {"status", job->status},
                 {"operatorName", job->operator_name.empty() ? op.text(0) : job->operator_name},
                 {"mechanic", {{"name", record["mechanic"].is_object() ? record["mechanic"]["fullName"] : json("")}}},
                 {"seen", seen_times(ctx.db, *job)},
                 {"notice", "Only you, the other person on this job and Vazovodo dispatch can read this. Keep "
                            "payment outside the chat; pay through the job."},
                 {"open", job->active()},
                 {"messages", record["messages"]}});
}

Reply send_message(Ctx& ctx) {
  Form form(ctx.body);
  // The form is checked before ctx.write(), so an empty message is turned away without opening a
  // write transaction.
  auto body = form.text("body", 2000, "Write a message first.");
  if (!form.ok()) return invalid(form.details(), form.details()["body"].get<std::string>());
  ctx.write();
  Relation rel{};
  auto job = conversation_job(ctx, rel);
  if (!job) return not_found(kNoChat);
  if (!job->active()) return conflict("This job is closed. The conversation stays here to read.");
  // conversation_job lets through three relations, so whoever is neither operator nor mechanic
  // here is staff, stored as ADMIN.
  auto role = rel == Relation::Operator ? "OPERATOR" : rel == Relation::Mechanic ? "MECHANIC" : "ADMIN";
  // Taken once so that the stored row and the reply carry the same time.
  auto now = clock::now_iso();
  auto id = store::new_id("m_");
  ctx.db.prepare("INSERT INTO messages (public_id, job_id, sender_id, sender_role, body, at) VALUES (?, ?, ?, ?, ?, ?)")
      .args(id, job->id, ctx.me().id, role, body, now)
      .run();
  Reply r = ok(json{{"id", id}, {"senderRole", role}, {"senderName", ctx.me().full_name}, {"body", body}, {"at", now},
                    {"mine", true}});
  r.status = 201;
  return r;
}

// New open jobs near an on-duty, verified mechanic, released after `since`.
void nearby_jobs(Ctx& ctx, const std::string& since, const std::string& now, std::vector<std::pair<std::string, json>>& out) {
  auto st = ctx.db.prepare(
      "SELECT m.is_available, m.verification_status, m.service_radius, a.latitude, a.longitude FROM mechanics m "
      "JOIN airports a ON a.ident = m.home_base WHERE m.user_id = ?");
  st.args(ctx.me().id);
  // No row also covers a home base that is not in the airports table, since the join then finds
  // nothing to measure from.
  if (!st.step() || st.i32(0) == 0 || st.text(1) != "VERIFIED") return;
  double radius = alerts::radius_miles(st.opt_text(2)), lat = st.real(3), lon = st.real(4);
  // The window leaves out its start and includes its end, so a job released exactly at one poll's
  // cursor is in that answer and not in the next. A NULL released_at fails the comparison, which
  // is why it can be dereferenced in the loop.
  auto q = ctx.db.prepare(std::string("SELECT ") + jobs::kJobColumns +
                          " FROM jobs j JOIN airports a ON a.ident = j.airport WHERE j.status = 'SUBMITTED' "
                          "AND j.mechanic_id IS NULL AND j.on_hold = 0 AND j.released_at > ? AND j.released_at <= ? "
                          "ORDER BY j.released_at LIMIT 200");
  q.args(since, now);
  while (q.step()) {
    auto job = jobs::read_job(q);
    double miles = geo::miles_between(lat, lon, job.latitude, job.longitude);
    // The exact distance is compared and rounding is left to the reply: with a radius of 50, a job
    // 50.04 miles away is skipped although it would show as 50.
    if (miles > radius) continue;
    out.emplace_back(*job.released_at, json{{"urgency", job.urgency}, {"airport", job.airport},
                                            {"miles", geo::round_tenth(miles)}, {"tail", job.tail},
                                            {"aircraft", job.aircraft}, {"jobId", job.public_id},
                                            {"at", *job.released_at}});
  }
}

Reply alert_list(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return forbidden("This account does not get job alerts.");
  // The cursor handed back must never pass an alert that is not readable yet, or that alert is
  // lost: every write stamps its time inside its transaction under the write lock, so once the lock
  // is free everything stamped up to the cursor is committed, and every later stamp is after it.
  std::string now;
  {
    // The lock is held just long enough to read the clock; the inner block releases it before the
    // queries start.
    std::lock_guard settled(ctx.app.write_lock);
    now = clock::iso(clock::cursor_ms());
  }
  auto since_text = ctx.req.get_param_value("since");
  json list = json::array();
  // Without a cursor there is nothing to catch up on: the answer only starts one.
  if (since_text.empty() || !clock::parse_iso(since_text)) return ok(json{{"now", now}, {"alerts", list}});
  // Parsing and formatting again puts the client's time in the same text form as the stored
  // stamps, which the SQL compares as strings.
  auto since = clock::iso(*clock::parse_iso(since_text));
  std::vector<std::pair<std::string, json>> found;
  nearby_jobs(ctx, since, now, found);
  // Uses the same window as nearby_jobs, so one cursor serves both sources.
  auto st = ctx.db.prepare(
      "SELECT a.title, a.body, a.at, j.urgency, j.airport, j.tail, j.aircraft, j.public_id FROM alerts a "
      "JOIN jobs j ON j.id = a.job_id WHERE a.user_id = ? AND a.at > ? AND a.at <= ? ORDER BY a.at LIMIT 50");
  st.args(ctx.me().id, since, now);
  while (st.step())
    found.emplace_back(st.text(2), json{{"title", st.text(0)}, {"body", st.text(1)}, {"at", st.text(2)},
                                        {"urgency", st.text(3)}, {"airport", st.text(4)}, {"miles", nullptr},
                                        {"tail", st.text(5)}, {"aircraft", st.text(6)}, {"jobId", st.text(7)}});
  // Each source arrives in time order, and this merges them by time. On equal times the stable
  // sort keeps nearby jobs ahead of stored alerts, because they were added first.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < found.size() && i < 20; ++i) list.push_back(found[i].second);
  return ok(json{{"now", now}, {"alerts", list}});
}

}  // namespace

void register_alerts(httplib::Server& server, App& app) {
  route(server, app, "GET", "/api/v1/me/alerts", Access::SignedIn, alert_list);
}

void register_chat(httplib::Server& server, App& app) {
  route(server, app, "GET", "/api/v1/jobs/:id/chat", Access::SignedIn, chat);
  route(server, app, "POST", "/api/v1/jobs/:id/messages", Access::SignedIn, send_message);
}

}  // namespace umbra
