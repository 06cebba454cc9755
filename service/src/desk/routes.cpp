// The staff desk. Every endpoint answers `not_found` to anyone who is not staff with two-step
// sign-in, as if it did not exist. Every action writes its audit row in the request's one write
// transaction, so an action that is refused or fails leaves neither a change nor a row.
#include "core/builds.hpp"
#include "desk/routes.hpp"

#include "core/clock.hpp"
#include "core/read_cache.hpp"
#include "desk/desk.hpp"
#include "desk/store.hpp"
#include "desk/trail.hpp"
#include "desk/views.hpp"
#include "jobs/store.hpp"
#include "jobs/transitions.hpp"
#include "payments/store.hpp"
#include "figures/routes.hpp"
#include "health/routes.hpp"

namespace umbra::desk {

namespace {

using jobs::Job;
using jobs::JobStatus;
using jobs::PaymentStatus;

// The mechanics on duty with their reach, read again only after a write was committed: reading a
// travel radius is a regular expression, and the overview is asked for every minute by every desk.
std::vector<Reach> reach(db::Conn& db) {
  // Static, so requests share one result instead of each computing its own.
  static ReadCache<std::vector<Reach>> cache;
  return cache.get([&] { return read_reach(store::reach(db)); });
}

// The overview's revenue, read again only after a write was committed: it reads every closed-out job.
json revenue(db::Conn& db) {
  static ReadCache<json> cache;
  return cache.get([&] { return figures::overview_revenue(db); });
}

// The routes are registered for anyone signed in, so the handlers must ask this themselves: the
// reads do it first, the actions through job_for_write.
bool staff(const Ctx& ctx) { return ctx.me().acts_as_staff(); }

// A parameter that is absent, empty or only spaces counts as not given, so "?q=" shows the first
// page instead of a refusal.
std::optional<std::string> query(const Ctx& ctx, const char* name) {
  if (!ctx.req.has_param(name)) return std::nullopt;
  auto v = trim(ctx.req.get_param_value(name));
  if (v.empty()) return std::nullopt;
  return v;
}

// The job of the path inside the write transaction, for staff only.
Result<Job> job_for_write(Ctx& ctx) {
  // Staff are checked before the write transaction is opened, and the job is loaded after it, so
  // the state the handler judges is the one it goes on to change. Callers use this before their
  // first write.
  if (!staff(ctx)) return not_found();
  ctx.write();
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  return *job;
}

// Fills in the database and the acting staff member for the audit trail. High impact is set for a
// freeze, a re-match and a cancellation, not for the other actions here.
void record(Ctx& ctx, const Job& job, std::string label, std::string summary, bool high_impact) {
  audit_job(ctx.db, ctx.me(), job, std::move(label), std::move(summary), high_impact);
}

// Collects the whole overview in one read. Bad parameters are refused before any query runs, and
// the optional parts are added to `out` afterwards.
Reply overview(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  std::optional<QueueCursor> after;
  if (auto q = query(ctx, "q")) {
    after = read_cursor(*q);
    // A cursor that does not parse is refused; falling back to the first page would look like the
    // next one.
    if (!after) return invalid(json{{"q", "That page is not known. Start again from the top."}});
  }
  auto find = query(ctx, "find");
  if (find && utf8_length(*find) > 40) return invalid(json{{"find", "Search with at most 40 characters."}});

  auto counts = store::counts(ctx.db);
  auto page = store::queue(ctx.db, after, kQueuePage);
  json next = nullptr;
  // `rows` and `ids` run in parallel, so both lose their last entry. With 13 rows the 13th is
  // dropped and the cursor is made from the 12th, where the next page picks up.
  if (page.rows.size() > static_cast<size_t>(kQueuePage)) {
    page.rows.pop_back();
    page.ids.pop_back();
    next = write_cursor({page.rows.back().posted_at, page.ids.back()});
  }
  json out{{"status", health::overview_status(ctx)},
           {"counts",
            {{"open", counts.open},
             {"unassigned", counts.unassigned},
             {"pendingMechanics", counts.pending_mechanics},
             {"openReports", counts.open_reports}}},
           {"owed", owed_json(store::owed(ctx.db, kOwedRows))},
           {"queue", {{"rows", queue_rows_json(page.rows, reach(ctx.db))}, {"total", counts.open}, {"next", next}}}};
  // The `find` key is left out when nothing was searched, which differs from a search with no
  // hits.
  if (find) out["find"] = found_json(store::find(ctx.db, *find, kFindLimit));
  out["revenue"] = revenue(ctx.db);
  // add_roster puts its part into `out` and can refuse, in which case the refusal replaces the
  // whole overview.
  if (auto added = add_roster(ctx, out); !added) return added.failure();
  return ok(out);
}

Reply desk_job(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  return ok(desk_job_json(ctx.db, *job));
}

// Changes nothing on the job. It still goes through job_for_write, because the audit row it leaves
// is a write.
Reply reconcile(Ctx& ctx) {
  auto job = job_for_write(ctx);
  if (!job) return job.failure();
  auto money = store::money(ctx.db, job->id);
  // Needs both an open checkout and an unpaid job; a job already paid or refunded has nothing to
  // ask about.
  if (!money.open_checkout || job->payment_status != PaymentStatus::Unpaid)
    return conflict("No card checkout is waiting on this job, so there is nothing to ask about.");
  // The stand-in answers at once: a checkout still open was never paid. The answer is recorded and
  // the job stays unpaid; nothing here can mark it paid.
  record(ctx, *job, "Checked a payment with Stripe",
         "Asked about the open checkout of " + job_label(*job) + ": not paid. The job stays unpaid.", false);
  return ok(
      json{{"status", "not_paid"},
           {"message", "Stripe says this checkout was not paid. The job stays unpaid; the operator can pay again."}});
}

Reply hold(Ctx& ctx) {
  Form form(ctx.body);
  // A missing or non-boolean `freeze` is an error, so neither freezing nor releasing is assumed
  // from a malformed body.
  if (!ctx.body.contains("freeze") || !ctx.body["freeze"].is_boolean())
    form.error("freeze", "Say whether to freeze or release.");
  bool freeze = form.flag("freeze");
  auto reason = form.text("reason", 1000);
  // The reason is required for freezing only, and asked for only when the form has no earlier
  // error.
  if (freeze && reason.empty() && form.ok()) form.error("reason", "Say what happened before freezing the job.");
  if (!form.ok()) return form.refusal();
  auto job = job_for_write(ctx);
  if (!job) return job.failure();
  auto now = clock::now_iso();
  if (freeze) {
    // Asking for the state the job is already in is a conflict, here and in the release below, so
    // the trail gains no row for a change that did not happen.
    if (job->on_hold) return conflict("This job is already on hold.");
    store::freeze(ctx.db, job->id, reason, jobs::kOnHold, now);
    record(ctx, *job, "Froze a job", "Put " + job_label(*job) + " on hold: " + reason, true);
  } else {
    if (!job->on_hold) return conflict("This job is not on hold.");
    store::release(ctx.db, job->id, now);
    record(ctx, *job, "Released a hold", "Released the hold on " + job_label(*job) + ".", false);
  }
  return no_content();
}

// Gives a job to a mechanic picked by the desk, for the first time or in place of another. All
// checks come before the first write: the transition, the hold, the mechanic's verification and
// whether that mechanic may take this job today. Position, notes, alerts and audit follow once the
// move has succeeded.
Reply match(Ctx& ctx) {
  Form form(ctx.body);
  auto mechanic_id = form.text("mechanicId", 64, "Pick a verified mechanic.");
  if (!form.ok()) return form.refusal();
  auto job = job_for_write(ctx);
  if (!job) return job.failure();
  auto to = jobs::move(jobs::JobAction::DeskMatch, job->status, jobs::Actor::Staff);
  if (!to) return to.failure();
  if (job->on_hold) return conflict(jobs::kOnHold);
  auto mechanic = store::verified_mechanic(ctx.db, mechanic_id);
  if (!mechanic)
    return invalid(json{{"mechanicId", "That is not a verified mechanic."}}, "That is not a verified mechanic.");
  // The first ten characters of the ISO time are its date.
  auto today = clock::iso(clock::now_ms()).substr(0, 10);
  if (auto may = jobs::may_take(jobs::store::standing(ctx.db, mechanic->user_id), *job, today); !may)
    return may.failure();
  auto previous = job->mechanic_id;
  auto now = clock::now_iso();
  // The status read earlier is passed along as the expected one; a false answer means the move did
  // not happen, and nothing after it runs.
  if (!jobs::store::move(ctx.db, job->id, job->status, *to, mechanic->user_id, now))
    return conflict("The job changed a moment ago. Nothing was changed.");
  // Dropped on every match, so a position from an earlier assignment does not stay with the job.
  jobs::store::drop_position(ctx.db, job->id);
  jobs::store::note(ctx.db, job->id, *to, "Matched by Vazovodo with " + mechanic->name);
  jobs::store::alert(
      ctx.db, mechanic->user_id, job->id, "You have the job at " + job->airport,
      job->tail + " — " + job->aircraft + ". Vazovodo matched you; the operator's contact details are on the job.");
  // Matching the same mechanic again sends no "reassigned" message, which would tell them not to
  // go to a job they still have.
  if (previous && *previous != mechanic->user_id)
    jobs::store::alert(
        ctx.db, *previous, job->id, "Job at " + job->airport + " reassigned",
        job->tail + " — " + job->aircraft + ". Vazovodo gave it to another mechanic. You do not need to go.");
  // True whenever the job had a mechanic, even the same one, so such a match is recorded as a
  // re-match with high impact.
  bool rematch = previous.has_value();
  record(ctx, *job, rematch ? "Re-matched a job" : "Matched a job",
         (rematch ? "Re-matched " : "Matched ") + job_label(*job) + " with " + mechanic->name + ".", rematch);
  return ok(json{{"mechanicName", mechanic->name}});
}

// Moves a job to a status chosen by the desk. The text is turned into an action first, then the
// job is loaded and the move judged against its current status. A cancellation carries extra work:
// open checkouts are voided, the mechanic is told, and a paid job is refunded.
Reply set_status(Ctx& ctx) {
  Form form(ctx.body);
  auto status = form.text("status", 20, "Pick a status.");
  auto note = form.text("note", 500);
  if (!form.ok()) return form.refusal();
  auto action = desk_action(status);
  if (!action) return action.failure();
  // Cancelling is irreversible: a build older than the minimum may not do it from the desk either.
  if (*action == jobs::JobAction::DeskCancel)
    if (auto current = builds::current_enough(ctx); !current) return current.failure();
  auto job = job_for_write(ctx);
  if (!job) return job.failure();
  // The same status again is answered without a write or an audit row. This also means that
  // cancelling a cancelled job does not reach the refund a second time.
  if (to_string(job->status) == status) return ok(json{{"unchanged", true}});
  // Reopening would leave a live job whose money has gone back. A cancelled job that was not
  // refunded passes here and is left to the transition rules.
  if (job->status == JobStatus::Cancelled && job->payment_status == PaymentStatus::Refunded)
    return conflict("This job was cancelled and the operator refunded, so its status cannot be changed.");
  auto to = jobs::move(*action, job->status, jobs::Actor::Staff);
  if (!to) return to.failure();
  // Cancelling is the one move here that works without a mechanic.
  if (*to != JobStatus::Cancelled && !job->mechanic_id) return conflict("Match a mechanic to this job first.");
  auto now = clock::now_iso();
  if (!jobs::store::move(ctx.db, job->id, job->status, *to, std::nullopt, now))
    return conflict("The job changed a moment ago. Nothing was changed.");
  // A position is kept only while the mechanic is on the way.
  if (*to != JobStatus::EnRoute) jobs::store::drop_position(ctx.db, job->id);
  jobs::store::note(ctx.db, job->id, *to, note);
  // `job` is the copy loaded before the move, so its status is still the old one: "Moved N55TW ·
  // KAPA from EN_ROUTE to COMPLETE."
  std::string summary = "Moved " + job_label(*job) + " from " + to_string(job->status) + " to " + to_string(*to) +
                        (note.empty() ? "." : ": " + note);
  json answer{{"unchanged", false}};
  if (*to == JobStatus::Cancelled) {
    store::mark_cancelled(ctx.db, job->id, now);
    // A checkout still open can no longer pay for a cancelled job.
    payments::store::void_checkouts(ctx.db, job->id, now);
    if (job->mechanic_id)
      jobs::store::alert(ctx.db, *job->mechanic_id, job->id, "Job at " + job->airport + " cancelled",
                         job->tail + " — " + job->aircraft + ". You do not need to go.");
    // An unpaid job is cancelled without a refund, and the answer then has no `refund` key.
    if (job->payment_status == PaymentStatus::Paid) {
      auto refund = refund_payment(*job);
      // A refused refund leaves the payment as it was; the cancellation stands and says so.
      if (refund.refunded) {
        // The refund is written in two places, the job's payment status and the payments records,
        // which have to agree.
        store::set_payment(ctx.db, job->id, "REFUNDED", now);
        payments::store::record_refund(ctx.db, job->id, now);
        answer["refund"] = {{"status", "refunded"}};
        summary += " The payment was refunded.";
      } else {
        answer["refund"] = {{"status", "failed"}, {"reason", refund.reason}};
        summary += " THE REFUND FAILED: " + refund.reason;
      }
    }
  }
  // Recorded last, so that the summary includes how the refund went.
  record(ctx, *job, *to == JobStatus::Cancelled ? "Cancelled a job" : "Changed a job's status", summary,
         *to == JobStatus::Cancelled);
  return ok(answer);
}

// Pages through the audit trail, optionally narrowed by type and target. The `after` parameter
// must be a whole positive number.
Reply audit(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  std::optional<std::int64_t> before;
  if (auto after = query(ctx, "after")) {
    try {
      size_t used = 0;
      before = std::stoll(*after, &used);
      // stoll stops at the first character that is not a digit: "12abc" gives 12 with 2 of 5
      // characters used, and is refused. Text without a number, or one too large, throws and ends
      // in the same refusal.
      if (used != after->size() || *before <= 0) before.reset();
    } catch (const std::exception&) {
      before.reset();
    }
    if (!before) return invalid(json{{"after", "That page is not known. Start again from the most recent."}});
  }
  auto rows = store::audit_rows(ctx.db, query(ctx, "type"), query(ctx, "target"), before, kAuditPage);
  // A row beyond the 25 of a page shows that more exist; it is dropped and reported as
  // `truncated`.
  bool truncated = rows.size() > static_cast<size_t>(kAuditPage);
  if (truncated) rows.pop_back();
  return ok(audit_json(rows, truncated));
}

}  // namespace

// Registers the handlers above, then lets the reports, conversations and support add their own
// routes to the same router.
void routes(Router& r) {
  r.api("GET", "/api/v1/admin/overview", Access::SignedIn, overview);
  r.api("GET", "/api/v1/admin/jobs/:id", Access::SignedIn, desk_job);
  r.api("POST", "/api/v1/admin/jobs/:id/reconcile", Access::SignedIn, reconcile);
  r.api("POST", "/api/v1/admin/jobs/:id/hold", Access::SignedIn, hold);
  r.api("POST", "/api/v1/admin/jobs/:id/match", Access::SignedIn, match);
  r.api("POST", "/api/v1/admin/jobs/:id/status", Access::SignedIn, set_status);
  r.api("GET", "/api/v1/admin/audit", Access::SignedIn, audit);
  report_routes(r);
  conversation_routes(r);
  support_routes(r);
}

}  // namespace umbra::desk
