// Completion records of a job: reading them, the close-out terms, filing the summary and
// signing a correction.
#include "core/builds.hpp"
#include "accounts/store.hpp"
#include "core/clock.hpp"
#include "core/store.hpp"
#include "jobs/store.hpp"
#include "jobs/views.hpp"
#include "records/closeout.hpp"
#include "records/records.hpp"
#include "records/routes.hpp"
#include "records/store.hpp"
#include "records/views.hpp"

namespace umbra::records {

namespace {

// Keeps the first ten characters of the ISO timestamp, so a time such as 2031-04-09T23:10:00Z
// becomes the date 2031-04-09.
std::string today() { return clock::now_iso().substr(0, 10); }

Reply list(Ctx& ctx) {
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  // The relation is worked out per request and may_read decides from it, before a single record is
  // loaded.
  if (auto may = may_read(jobs::relation_to(ctx.db, ctx.me(), *job)); !may) return may.failure();
  json out = json::array();
  // Superseded summaries are listed too, oldest signature first, as for_job returns them. With no
  // records the reply holds an empty array, not null.
  for (const auto& r : store::for_job(ctx.db, job->id)) out.push_back(record_view(r, ctx.me(), *job));
  return ok(json{{"notice", kRecordsNotice}, {"records", out}});
}

// The job when the viewer is its assigned mechanic; others are told what they may know.
Result<jobs::Job> mechanics_job(Ctx& ctx) {
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  if (job->assigned_to(ctx.me().id)) return *job;
  // A viewer with no relation to the job gets the same reply as for a job that does not exist, so
  // the answer does not reveal that the id is real. People who do have a relation get the plainer
  // refusal below.
  if (jobs::relation_to(ctx.db, ctx.me(), *job) == jobs::Relation::None) return not_found(jobs::kGone);
  return forbidden("Only the mechanic on this job files its completion summary.");
}

// The signing mechanic as the summary records them, from their profile now.
Result<Approver> signer(Ctx& ctx) {
  // Both the account's mechanic profile and its standing must exist; an account lacking either is
  // refused here, which makes the dereferences below valid.
  auto m = accounts::store::mechanic(ctx.db, ctx.me().id);
  auto standing = jobs::store::standing(ctx.db, ctx.me().id);
  if (!m || !standing) return forbidden("Only mechanics file completion summaries.");
  return approver(ctx.me().full_name, *standing, m->certificate, m->ratings, today());
}

Reply terms(Ctx& ctx) {
  auto job = mechanics_job(ctx);
  if (!job) return job.failure();
  auto a = signer(ctx);
  if (!a) return a.failure();
  return ok(terms_view(*a));
}

// Fills the fields that the typed form must not decide: ids, signing time and the approver's
// details. The approver values are copied into the record, so later profile edits do not alter
// what was signed. Call it after the form is read and before store::add, which inserts these
// fields.
void sign(store::Record& r, const Approver& a, const jobs::Job& job, const User& me) {
  r.public_id = umbra::store::new_id("rec_");
  r.job_id = job.id;
  r.mechanic_id = me.id;
  r.signed_off_at = clock::now_iso();
  r.approver_name = a.name;
  r.approver_certificate = a.certificate;
  r.approver_held_ia = a.held_ia;
}

Reply close_out(Ctx& ctx) {
  // Builds older than the minimum may read but not make this change.
  if (auto current = builds::current_enough(ctx); !current) return current.failure();
  // The body is checked before ctx.write(), so a malformed form is turned away without starting
  // the write transaction. Directive rows are read here (true), whereas a correction passes false.
  auto form = read_close_out(ctx.body, today(), true);
  if (!form) return form.failure();
  // The job, the signer and the filed check are read after this call, so the decision and the
  // writes that follow belong to one transaction.
  ctx.write();
  auto job = mechanics_job(ctx);
  if (!job) return job.failure();
  auto a = signer(ctx);
  if (!a) return a.failure();
  if (auto may = may_close_out(*job, store::filed(ctx.db, job->id), *a); !may) return may.failure();
  auto record = std::move(form).value();
  sign(record, *a, *job, ctx.me());
  // The order matters: mark_closed_out succeeds only when the flag was still 0, so a second filing
  // stops there and the short-circuit keeps add from inserting another record.
  if (!store::mark_closed_out(ctx.db, job->id, record.signed_off_at) || !store::add(ctx.db, record))
    return conflict("A completion summary is already filed for this job. Sign a correction to change it.");
  jobs::store::note(ctx.db, job->id, job->status, "Completion summary filed");
  return created(json{{"id", record.public_id}});
}

Reply correct(Ctx& ctx) {
  // Builds older than the minimum may read but not make this change.
  if (auto current = builds::current_enough(ctx); !current) return current.failure();
  // The reason and the superseded id come from the same body as the corrected form, and both parts
  // must be valid before anything is written.
  auto of = read_correction(ctx.body);
  if (!of) return of.failure();
  auto form = read_close_out(ctx.body, today(), false);
  if (!form) return form.failure();
  ctx.write();
  auto job = mechanics_job(ctx);
  if (!job) return job.failure();
  // The lookup is limited to this job, so the public id of a summary on another job is answered as
  // not found.
  auto original = store::find(ctx.db, job->id, of->supersedes_id);
  if (!original) return not_found("That summary is not on this job.");
  if (auto may = may_correct(*job, *original, ctx.me().id); !may) return may.failure();
  auto a = signer(ctx);
  if (!a) return a.failure();
  auto record = std::move(form).value();
  sign(record, *a, *job, ctx.me());
  // Links by internal row id, not by the public id the client sent. This is what makes store::add
  // mark the original as superseded.
  record.supersedes_id = original->id;
  record.correction_reason = of->reason;
  // The directives filed with a summary stay with its correction.
  record.directives = original->directives;
  // If summary A was already corrected by B, A's superseded_by_id is set, add returns nullopt and
  // the client is told to correct B instead.
  if (!store::add(ctx.db, record))
    return conflict("That summary has already been corrected. Correct the newest one instead.");
  jobs::store::note(ctx.db, job->id, job->status, "Completion summary corrected: " + of->reason);
  return created(json{{"id", record.public_id}});
}

}  // namespace

// The table asks only for a signed-in user. Whether that user belongs to the job is decided inside
// the handlers, through may_read or mechanics_job, so a handler added here needs such a check of
// its own.
void routes(Router& r) {
  r.api("GET", "/api/v1/jobs/:id/records", Access::SignedIn, list);
  r.api("GET", "/api/v1/jobs/:id/close-out", Access::SignedIn, terms);
  r.api("POST", "/api/v1/jobs/:id/close-out", Access::SignedIn, close_out);
  r.api("POST", "/api/v1/jobs/:id/corrections", Access::SignedIn, correct);
}

}  // namespace umbra::records
