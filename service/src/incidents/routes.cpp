// Incident reports: the operator or the assigned mechanic tells dispatch that something is wrong
// with the job. A report is recorded exactly as written; only the desk changes its status.
#include "incidents/routes.hpp"

#include "core/clock.hpp"
#include "core/store.hpp"
#include "incidents/incidents.hpp"
#include "incidents/store.hpp"
#include "jobs/store.hpp"
#include "jobs/views.hpp"

namespace umbra::incidents {

namespace {
using jobs::Relation;

json view(const store::Report& r) {
  return json{{"id", r.public_id},
              {"category", r.category},
              {"description", r.description},
              {"at", r.at},
              {"status", r.status}};
}

Reply list(Ctx& ctx) {
  auto seen = jobs::as_party(ctx.db, ctx.me(), ctx.param("id"));
  if (!seen) return not_found(jobs::kGone);
  // Each side sees the reports it filed; staff see every report on the job.
  std::optional<std::int64_t> reporter;
  // Left empty for staff, which switches off the reporter filter in of_job. Operator and mechanic
  // do not see each other's reports.
  if (seen->rel != Relation::Staff) reporter = ctx.me().id;
  json items = json::array();
  for (const auto& r : store::of_job(ctx.db, seen->job.id, reporter)) items.push_back(view(r));
  return ok(items);
}

Reply report(Ctx& ctx) {
  // The body is read first, so a malformed report is refused before ctx.write() and before the job
  // is loaded.
  auto form = read_report(ctx.body);
  if (!form) return form.failure();
  ctx.write();
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  auto rel = jobs::relation_to(ctx.db, ctx.me(), *job);
  if (rel == Relation::Staff) return forbidden("Dispatch handles reports from the desk.");
  // None and Browser get the same answer as a job that does not exist, so the reply does not give
  // away that it does. This return also keeps role_name below from yielding null, which must not
  // be turned into a std::string.
  if (rel != Relation::Operator && rel != Relation::Mechanic) return not_found(jobs::kGone);
  // The id and time are made once here, so the stored row and the reply agree. store::add takes no
  // status: OPEN here goes into the reply only.
  store::Report r{umbra::store::new_id("r_"), form->category, form->description, "OPEN", clock::now_iso()};
  store::add(ctx.db, r.public_id, job->id, ctx.me().id, jobs::role_name(rel), r.category, r.description, r.at);
  return created(view(r));
}

}  // namespace

void routes(Router& r) {
  r.api("GET", "/api/v1/jobs/:id/incidents", Access::SignedIn, list);
  r.api("POST", "/api/v1/jobs/:id/incidents", Access::SignedIn, report);
}

Status seed_demo(db::Conn& db) {
  auto any = db.prepare("SELECT COUNT(*) FROM incidents");
  // One existing report of any kind is enough to skip the seeding, so demo rows are never added
  // beside real ones.
  if (any.step() && any.i64(0) > 0) return Status::done();
  // One report in each state: an open safety report, one being looked at and one closed with its note.
  struct Demo {
    // The status of the job to attach the report to, not of the report. It also decides below what
    // becomes of the report.
    const char* status;
    const char* from;
    const char* category;
    const char* description;
    std::int64_t minutes_ago;
    const char* note;
  };
  const Demo demo[] = {
      {"MATCHED", "OPERATOR", "SAFETY",
       "The fuel truck was parked against the left wing while the mechanic was working under it.", 45, ""},
      {"EN_ROUTE", "MECHANIC", "CONDUCT",
       "The operator's line crew refused to let me onto the ramp without a cash payment first.", std::int64_t{3} * 60,
       "Called the FBO; their new ramp policy, not the operator's."},
      {"COMPLETE", "OPERATOR", "PAYMENT", "I was charged twice for the same job according to my card statement.",
       std::int64_t{3} * 24 * 60,
       "One charge was a pending authorisation that dropped off; confirmed with the operator, nothing owed."}};
  auto now = clock::now_ms();
  auto staff = db.prepare("SELECT id FROM users WHERE email = 'dispatch@demo.test'");
  // Closing a report needs the id of the one who closed it. Without the dispatch account nothing
  // is seeded, and a later call tries again.
  if (!staff.step()) return Status::done();
  auto dispatcher = staff.i64(0);
  for (const auto& d : demo) {
    auto st = db.prepare(
        "SELECT j.id, j.operator_id, j.mechanic_id FROM jobs j JOIN users u ON u.id = j.operator_id "
        "WHERE u.email = 'operator@demo.test' AND j.mechanic_id IS NOT NULL AND j.status = ? ORDER BY j.id LIMIT 1");
    st.args(d.status);
    // No demo job in this status with a mechanic: this report is left out and the others still go
    // in.
    if (!st.step()) continue;
    bool by_operator = std::string_view(d.from) == "OPERATOR";
    auto at = clock::iso(now - d.minutes_ago * clock::kMinute);
    store::add(db, umbra::store::new_id("r_"), st.i64(0), by_operator ? st.i64(1) : st.i64(2), d.from, d.category,
               d.description, at);
    // add returns no row id, so it is read straight after the insert, for acknowledge and close to
    // find the report by.
    auto id = db.last_id();
    // Halfway between the report and now: one filed 180 minutes ago is acknowledged 90 minutes
    // ago, one filed three days ago is closed 36 hours ago.
    auto later = clock::iso(now - d.minutes_ago * clock::kMinute / 2);
    // The report on the MATCHED job matches neither line and stays open.
    if (std::string_view(d.status) == "EN_ROUTE") store::acknowledge(db, id, d.note, later);
    if (std::string_view(d.status) == "COMPLETE") store::close(db, id, d.note, dispatcher, later);
  }
  return Status::done();
}

}  // namespace umbra::incidents
