// The desk's reports: every report filed on a job, open ones oldest first, acknowledged and closed
// with a note. Closing is final and never freezes the job (that is the hold on the job screen).
#include "core/clock.hpp"
#include "desk/routes.hpp"
#include "desk/store.hpp"
#include "incidents/incidents.hpp"
#include "incidents/store.hpp"

namespace umbra::desk {

namespace {

using incidents::store::DeskReport;

// A report can lack a reporter name. The whole object is then null, so a reader must test for that
// before using `name`, `role` or `email`. A named reporter without an address gets an empty
// `email`, not null.
json reporter_json(const DeskReport& r) {
  if (!r.reporter_name) return nullptr;
  return {{"name", *r.reporter_name}, {"role", r.reporter_role}, {"email", r.reporter_email.value_or("")}};
}

// `safety` is derived from the category and is true for exactly "SAFETY", so the flag and the
// category cannot disagree.
json open_json(const DeskReport& r) {
  return {{"id", r.public_id},
          {"jobId", r.job_id},
          {"tail", r.tail},
          {"airport", r.airport},
          {"category", r.category},
          {"safety", r.category == "SAFETY"},
          {"status", r.status},
          {"statusLabel", incidents::status_label(r.status)},
          {"reporter", reporter_json(r)},
          {"createdAt", r.at},
          {"description", r.description}};
}

json closed_json(const DeskReport& r) {
  return {{"id", r.public_id},
          {"jobId", r.job_id},
          {"tail", r.tail},
          {"category", r.category},
          {"resolvedAt", or_null(r.resolved_at)},
          {"resolutionNote", r.resolution_note}};
}

// Rows read one beyond the limit: the extra row only says that there are more.
template <typename F>
json bounded(std::vector<DeskReport> rows, int limit, bool& more, F view) {
  // `rows` must have been fetched with one row to spare. With a limit of 3, four rows give `more`
  // = true and three views, while exactly three rows give false.
  more = rows.size() > static_cast<size_t>(limit);
  if (more) rows.resize(static_cast<size_t>(limit));
  json out = json::array();
  for (const auto& r : rows) out.push_back(view(r));
  return out;
}

Reply list(Ctx& ctx) {
  if (!ctx.me().acts_as_staff()) return not_found();
  bool more_open = false;
  bool more_closed = false;
  auto open = bounded(incidents::store::open_reports(ctx.db, incidents::kDeskOpenLimit), incidents::kDeskOpenLimit,
                      more_open, open_json);
  auto closed = bounded(incidents::store::closed_reports(ctx.db, incidents::kDeskClosedLimit),
                        incidents::kDeskClosedLimit, more_closed, closed_json);
  return ok(json{{"open", open},
                 {"closed", closed},
                 {"limits", {{"open", incidents::kDeskOpenLimit}, {"closed", incidents::kDeskClosedLimit}}},
                 {"more", {{"open", more_open}, {"closed", more_closed}}}});
}

Reply resolve(Ctx& ctx) {
  if (!ctx.me().acts_as_staff()) return not_found();
  auto form = incidents::read_resolution(ctx.body);
  if (!form) return form.failure();
  // Writing starts before the report is read, so the status that may_resolve judges and the update
  // that follows belong to one transaction.
  ctx.write();
  auto report = incidents::store::find(ctx.db, ctx.param("id"));
  if (!report) return not_found("That report is not known.");
  if (auto may = incidents::may_resolve(report->status, form->action); !may) return may.failure();
  auto now = clock::now_iso();
  auto label = report->tail + " · " + report->airport;
  bool closing = form->action == incidents::Resolve::Close;
  // Both store calls say whether they changed the report. On false the handler returns before the
  // audit call, so the trail does not record a change that did not happen.
  bool changed = closing ? incidents::store::close(ctx.db, report->id, form->note, ctx.me().id, now)
                         : incidents::store::acknowledge(ctx.db, report->id, form->note, now);
  if (!changed) return conflict("The report changed a moment ago. Nothing was changed.");
  // An acknowledgement may come with an empty note and then ends in a full stop, as in
  // "Acknowledged the SAFETY report on N1 · KX."; with a note it ends ": " and the note. A closing
  // summary is always built with the note.
  std::string summary = closing ? "Closed the " + report->category + " report on " + label + ": " + form->note
                                : "Acknowledged the " + report->category + " report on " + label +
                                      (form->note.empty() ? "." : ": " + form->note);
  // The audit row points at the job, not at the report, so a trail filtered by target finds it
  // under the job's id.
  store::audit(ctx.db,
               {ctx.me().id, closing ? "Closed a report" : "Acknowledged a report", false, summary, "JOB",
                report->job_id, label},
               now);
  return no_content();
}

}  // namespace

void report_routes(Router& r) {
  r.api("GET", "/api/v1/admin/incidents", Access::SignedIn, list);
  r.api("POST", "/api/v1/admin/incidents/:id", Access::SignedIn, resolve);
}

}  // namespace umbra::desk
