// What people do to a job: accept, answer, choose, move it along, arrival time, position, cancel.
// Each status move asks the transition table first; the store's update repeats the from-status.
#include "core/builds.hpp"
#include "core/clock.hpp"
#include "desk/desk.hpp"
#include "desk/trail.hpp"
#include "jobs/routes.hpp"
#include "jobs/store.hpp"
#include "jobs/transitions.hpp"
#include "jobs/views.hpp"
#include "payments/store.hpp"

namespace umbra::jobs {

namespace {

// Keeps the first ten characters of the ISO instant, its date part, so eligibility is judged by
// day and not by time.
std::string today() { return clock::iso(clock::now_ms()).substr(0, 10); }

// "$75.00" for 7500 cents.
std::string dollars(std::int64_t cents) {
  // The remainder loses its leading zero as a number: 7505 gives "5", which is padded to "$75.05".
  // Expects an amount that is not negative; cancel calls it for a fee above zero.
  auto rest = std::to_string(cents % 100);
  return "$" + std::to_string(cents / 100) + "." + (rest.size() < 2 ? "0" : "") + rest;
}

// Reads the standing afresh on each call. It serves the caller in accept and respond but the
// chosen mechanic in choose, so the id is passed in and not taken from ctx.
Status eligible(Ctx& ctx, std::int64_t mechanic_id, const Job& job) {
  return may_take(store::standing(ctx.db, mechanic_id), job, today());
}

// Loads the job inside the write transaction, so checks and changes see one state.
std::optional<Job> load_for_write(Ctx& ctx) {
  ctx.write();
  return store::load(ctx.db, ctx.param("id"));
}

// A mechanic who may see this open job; others are told why not.
Status mechanic_may_act(Ctx& ctx, const std::optional<Job>& job) {
  // The role is checked before the job, so job may still be empty here. Once this returns done,
  // callers can dereference it.
  if (!ctx.me().is_mechanic()) return forbidden("Only mechanics can do this.");
  if (!job || relation_to(ctx.db, ctx.me(), *job) == Relation::None) {
    // An assigned mechanic on the row tells a job that was taken from one the viewer may not see,
    // which gets the same answer as a missing job.
    if (job && job->mechanic_id) return conflict("Another mechanic has this job.");
    return not_found(kGone);
  }
  // Comes after the visibility check, so the hold is mentioned just to mechanics who may see the
  // job.
  if (job->on_hold) return conflict(kOnHold);
  return Status::done();
}

// The operator who posted the job, or staff; everyone else is told the job is not there.
Status owner_may_act(Ctx& ctx, const std::optional<Job>& job) {
  if (!job) return not_found(kGone);
  auto rel = relation_to(ctx.db, ctx.me(), *job);
  // Answers as if the id were unknown, so a stranger does not learn that the job exists. A hold is
  // not checked here; choose does that itself.
  if (rel != Relation::Operator && rel != Relation::Staff) return not_found(kGone);
  return Status::done();
}

// The assigned mechanic; others get forbidden (a mechanic) or not_found.
Status assigned_may_act(Ctx& ctx, const std::optional<Job>& job) {
  if (!job) return not_found(kGone);
  if (job->assigned_to(ctx.me().id)) {
    // Checked inside the assigned branch, so another mechanic is refused for not being on the job
    // and hears nothing of the hold.
    if (job->on_hold) return conflict(kOnHold);
    return Status::done();
  }
  if (ctx.me().is_mechanic()) return forbidden("You are not the mechanic on this job.");
  return not_found(kGone);
}

// A relation without an actor counts as OtherMechanic, so the transition table still gets a
// definite actor to rule on.
Actor actor_of(Ctx& ctx, const Job& job) {
  return actor(relation_to(ctx.db, ctx.me(), job)).value_or(Actor::OtherMechanic);
}

Reply accept(Ctx& ctx) {
  // Builds older than the minimum may read but not make this change.
  if (auto current = builds::current_enough(ctx); !current) return current.failure();
  auto job = load_for_write(ctx);
  // A second press on a job the mechanic holds is answered kindly, but only while the job is live.
  if (job && job->assigned_to(ctx.me().id)) {
    // Cancelling leaves mechanic_id in the row, so an ended job can still belong to this mechanic
    // and needs its own answer before the friendly one below.
    if (job->status == JobStatus::Complete) return conflict("This job is finished, so there is nothing to accept.");
    if (job->status == JobStatus::Cancelled) return conflict("This job was cancelled, so there is nothing to accept.");
    return ok_message("This job is already yours.");
  }
  if (auto may = mechanic_may_act(ctx, job); !may) return may.failure();
  if (job->match_mode == MatchMode::Choose)
    return conflict("The operator is choosing on this job. Send an answer instead.");
  // Seeing a job and being allowed to take it are separate questions: the check above covers the
  // first, this one the mechanic's standing against this job.
  if (auto may = eligible(ctx, ctx.me().id, *job); !may) return may.failure();
  // Two functions share this name: this one asks the transition table for the target status and
  // writes nothing, while store::move changes the row.
  auto to = move(JobAction::Accept, job->status, Actor::OtherMechanic);
  if (!to) return to.failure();
  // False means no row matched the expected status with no mechanic assigned. Returning here keeps
  // the timeline free of an acceptance that did not happen.
  if (!store::move(ctx.db, job->id, job->status, *to, ctx.me().id, clock::now_iso()))
    return conflict("Another mechanic took this job a moment ago.");
  store::note(ctx.db, job->id, *to, "Accepted by " + ctx.me().full_name);
  return ok_message(
      "The job is yours. The operator's contact details are on the job page — call them before you set off.");
}

Reply respond(Ctx& ctx) {
  Form form(ctx.body);
  auto eta = form.integer("etaMinutes", 1, 120, "Pick how soon you can be there.");
  // The form allows 1 to 120, and this narrows it to the known choices, so a number within the
  // range can still be refused.
  if (eta && !known_eta_minutes(*eta)) form.error("etaMinutes", "Pick how soon you can be there.");
  auto note = form.text("note", 500);
  if (!form.ok()) return form.refusal();
  // The body is checked before the write transaction starts, so a bad form is refused without
  // opening one.
  auto job = load_for_write(ctx);
  if (auto may = mechanic_may_act(ctx, job); !may) return may.failure();
  if (job->match_mode != MatchMode::Choose)
    return conflict("This job goes to the first mechanic to accept. Accept it instead.");
  if (auto may = eligible(ctx, ctx.me().id, *job); !may) return may.failure();
  // An answer leaves the job's status alone and adds no timeline entry. Sending it again replaces
  // the earlier one, and *eta relies on the form having refused a missing number.
  store::put_answer(ctx.db, job->id, ctx.me().id, *eta, note, clock::now_iso());
  return no_content();
}

// Does not go through mechanic_may_act, so a mechanic can take an answer back while the job is on
// hold. Withdrawing an answer that was never given also succeeds.
Reply withdraw(Ctx& ctx) {
  auto job = load_for_write(ctx);
  if (!ctx.me().is_mechanic()) return forbidden("Only mechanics can do this.");
  if (!job) return not_found(kGone);
  if (job->status != JobStatus::Submitted) return conflict("The operator has already chosen, so the answer stands.");
  store::delete_answer(ctx.db, job->id, ctx.me().id);
  return no_content();
}

Reply choose(Ctx& ctx) {
  Form form(ctx.body);
  auto mechanic = form.text("mechanicId", 64, "Pick a mechanic who answered.");
  if (!form.ok()) return form.refusal();
  auto job = load_for_write(ctx);
  if (auto may = owner_may_act(ctx, job); !may) return may.failure();
  if (job->match_mode != MatchMode::Choose) return conflict("This job goes to the first mechanic to accept.");
  if (job->mechanic_id) return conflict("A mechanic is already on this job.");
  // The actor comes from the caller's relation, because staff can choose on the operator's behalf
  // and the table may rule differently for them.
  auto to = move(JobAction::Choose, job->status, actor_of(ctx, *job));
  if (!to) return to.failure();
  if (job->on_hold) return conflict(kOnHold);
  // The body carries a public id. This lookup turns it into the internal id and accepts just
  // people who answered this very job.
  auto chosen = store::answerer(ctx.db, job->id, mechanic);
  if (!chosen)
    return invalid(json{{"mechanicId", "That mechanic has not answered this job."}},
                   "That mechanic has not answered this job.");
  // Standing was checked when the mechanic answered but may have changed since, so it is checked
  // again. The operator is told that the mechanic cannot work, not why.
  if (!eligible(ctx, chosen->id, *job))
    return conflict(chosen->name + " cannot take work right now. Choose someone else.");
  // Passing the chosen id makes the same update set the status and assign the mechanic.
  if (!store::move(ctx.db, job->id, job->status, *to, chosen->id, clock::now_iso()))
    return conflict("A mechanic is already on this job.");
  bool staff = actor_of(ctx, *job) == Actor::Staff;
  store::note(ctx.db, job->id, *to, (staff ? "Vazovodo chose " : "The operator chose ") + chosen->name);
  store::alert(ctx.db, chosen->id, job->id, "You have the job at " + job->airport,
               job->tail + " — " + job->aircraft +
                   (staff ? ". Vazovodo chose you; the operator's contact details are on the job."
                          : ". The operator chose you; their contact details are on the job."));
  // A choice by staff goes on the audit trail; the operator's own choice is recorded on the
  // timeline alone.
  if (staff)
    desk::audit_job(ctx.db, ctx.me(), *job, "Matched a job",
                    "Chose " + chosen->name + " for " + desk::job_label(*job) + " from the mechanics who answered.",
                    false);
  return ok_message(chosen->name + " has the job. They can see your contact details now.");
}

Reply progress(Ctx& ctx) {
  Form form(ctx.body);
  auto status = form.text("status", 20, "Say which step the job is at.");
  auto wanted = kStatusNames.parse(status);
  // An unknown name parses to an empty optional, which differs from both statuses and so is
  // refused too. Empty text is skipped here because the form has its own message for it.
  if (!status.empty() && wanted != JobStatus::EnRoute && wanted != JobStatus::InProgress)
    form.error("status", "A job moves to EN_ROUTE or IN_PROGRESS from here.");
  if (!form.ok()) return form.refusal();
  auto job = load_for_write(ctx);
  if (auto may = assigned_may_act(ctx, job); !may) return may.failure();
  auto action = *wanted == JobStatus::EnRoute ? JobAction::SetOff : JobAction::StartWork;
  // The actor can be fixed because assigned_may_act has just shown that the caller is the assigned
  // mechanic.
  auto to = move(action, job->status, Actor::AssignedMechanic);
  if (!to) return to.failure();
  // The empty mechanic argument keeps the current assignment and its matched_at.
  if (!store::move(ctx.db, job->id, job->status, *to, std::nullopt, clock::now_iso()))
    return conflict("The job cannot move to that step from where it is now.");
  // Positions are kept only while the mechanic drives.
  if (*to == JobStatus::InProgress) store::drop_position(ctx.db, job->id);
  store::note(ctx.db, job->id, *to, *to == JobStatus::EnRoute ? "The mechanic is on the way" : "Work started");
  return no_content();
}

// Serves both PUT and DELETE. With clear set the body is not read and eta stays empty, which
// store::set_eta writes as NULL.
Reply set_eta(Ctx& ctx, bool clear) {
  std::optional<std::int64_t> eta;
  if (!clear) {
    Form form(ctx.body);
    auto text = form.text("eta", 40, "Give the arrival time.");
    eta = clock::parse_iso(text);
    // The window runs from ten minutes ago to seven days ahead, ends included: at 12:00 an arrival
    // of 11:50 passes and 11:49 is refused.
    auto now = clock::now_ms();
    if (!text.empty() && !eta)
      form.error("eta", "Give the arrival time as an ISO 8601 instant.");
    else if (eta && (*eta < now - 10 * clock::kMinute || *eta > now + 7 * clock::kDay))
      form.error("eta", "Pick a time between now and a week from now.");
    if (!form.ok()) return form.refusal();
  }
  auto job = load_for_write(ctx);
  // Staff asking for a missing job count as not staff here, so assigned_may_act gives the
  // not-found answer and job is never dereferenced empty.
  bool staff = ctx.me().acts_as_staff() && job;
  if (!staff)
    if (auto may = assigned_may_act(ctx, job); !may) return may.failure();
  // Staff skip assigned_may_act, which holds the other hold check, so it is repeated for them.
  if (staff && job->on_hold) return conflict(kOnHold);
  if (job->status != JobStatus::Matched && job->status != JobStatus::EnRoute)
    return conflict("The arrival time can change only before work starts.");
  // The parsed instant is formatted again, so the row holds the clock's own form and not the
  // caller's text.
  auto at = eta ? std::optional<std::string>(clock::iso(*eta)) : std::nullopt;
  store::set_eta(ctx.db, job->id, at, clock::now_iso());
  // A desk change is on the audit trail, written in this same transaction.
  if (staff && !job->assigned_to(ctx.me().id))
    desk::audit_job(ctx.db, ctx.me(), *job, "Set a mechanic's arrival time",
                    at ? "Set the arrival time of " + desk::job_label(*job) + " to " + *at + "."
                       : "Cleared the arrival time of " + desk::job_label(*job) + ".",
                    false);
  return no_content();
}

Reply share_position(Ctx& ctx) {
  // Taken once, so the fix is judged against the same moment that is stored as its arrival.
  auto received = clock::now_ms();
  auto fix = read_fix(ctx.body, received);
  if (!fix) return fix.failure();
  auto job = load_for_write(ctx);
  if (auto may = assigned_may_act(ctx, job); !may) return may.failure();
  // Starting work or cancelling deletes the position; without this check a late fix would put it
  // back.
  if (job->status != JobStatus::EnRoute) return conflict("The job is not en route any more.");
  store::keep_fix(ctx.db, job->id, *fix, clock::iso(received));
  return no_content();
}

Reply stop_position(Ctx& ctx) {
  auto job = load_for_write(ctx);
  if (!job) return not_found(kGone);
  // Neither hold nor status is checked, so the mechanic can remove the position from a held or
  // ended job too.
  if (!job->assigned_to(ctx.me().id))
    return ctx.me().is_mechanic() ? Reply(forbidden("You are not the mechanic on this job.")) : Reply(not_found(kGone));
  store::drop_position(ctx.db, job->id);
  return no_content();
}

// Quotes the terms without opening a write. cancel works them out again from the job as it then
// stands, so the fee can differ from the quote.
Reply terms(Ctx& ctx) {
  auto job = store::load(ctx.db, ctx.param("id"));
  if (auto may = owner_may_act(ctx, job); !may) return may.failure();
  auto t = cancellation_terms(*job);
  return ok(json{{"allowed", t.allowed}, {"feeCents", t.fee_cents}, {"explanation", t.explanation}});
}

Reply cancel(Ctx& ctx) {
  // Builds older than the minimum may read but not make this change.
  if (auto current = builds::current_enough(ctx); !current) return current.failure();
  auto job = load_for_write(ctx);
  if (auto may = owner_may_act(ctx, job); !may) return may.failure();
  auto t = cancellation_terms(*job);
  if (!t.allowed) return conflict(t.explanation);
  auto who = actor_of(ctx, *job);
  auto to = move(JobAction::Cancel, job->status, who);
  if (!to) return to.failure();
  // Decided from the job as loaded. That copy is not refreshed by the update below, so later steps
  // still see the old status and payment.
  bool refunded = job->payment_status == PaymentStatus::Paid;
  auto now = clock::now_iso();
  store::cancel(ctx.db, job->id, job->status, t.fee_cents, refunded ? PaymentStatus::Refunded : job->payment_status,
                now);
  // A checkout still open can no longer pay for the job; a payment made is refunded.
  payments::store::void_checkouts(ctx.db, job->id, now);
  if (refunded) payments::store::record_refund(ctx.db, job->id, now);
  store::drop_position(ctx.db, job->id);
  store::note(ctx.db, job->id, *to, who == Actor::Staff ? "Cancelled by Vazovodo" : "Cancelled by the operator");
  // The mechanic on the job is alerted; those who had merely answered are not.
  if (job->mechanic_id)
    store::alert(ctx.db, *job->mechanic_id, job->id, "Job at " + job->airport + " cancelled",
                 job->tail + " — " + job->aircraft + ". You do not need to go.");
  if (who == Actor::Staff) {
    // job->status is still the status before cancelling, which is what "from" needs.
    std::string summary =
        "Cancelled " + desk::job_label(*job) + " from " + to_string(job->status) + " on the job page.";
    if (t.fee_cents > 0) summary += " A call-out fee of " + dollars(t.fee_cents) + " is owed.";
    if (refunded) summary += " The payment was refunded.";
    desk::audit_job(ctx.db, ctx.me(), *job, "Cancelled a job", summary, true);
  }
  return ok(json{{"refunded", refunded}, {"feeCents", t.fee_cents}});
}

}  // namespace

void action_routes(Router& r) {
  r.api("POST", "/api/v1/jobs/:id/acceptance", Access::SignedIn, accept);
  r.api("PUT", "/api/v1/jobs/:id/responses", Access::SignedIn, respond);
  r.api("DELETE", "/api/v1/jobs/:id/responses", Access::SignedIn, withdraw);
  r.api("POST", "/api/v1/jobs/:id/choice", Access::SignedIn, choose);
  r.api("POST", "/api/v1/jobs/:id/progress", Access::SignedIn, progress);
  // The lambdas fix the clear flag, since a handler takes just the context.
  r.api("PUT", "/api/v1/jobs/:id/eta", Access::SignedIn, [](Ctx& c) { return set_eta(c, false); });
  r.api("DELETE", "/api/v1/jobs/:id/eta", Access::SignedIn, [](Ctx& c) { return set_eta(c, true); });
  r.api("PUT", "/api/v1/jobs/:id/position", Access::SignedIn, share_position);
  r.api("DELETE", "/api/v1/jobs/:id/position", Access::SignedIn, stop_position);
  r.api("GET", "/api/v1/jobs/:id/cancellation", Access::SignedIn, terms);
  r.api("POST", "/api/v1/jobs/:id/cancellation", Access::SignedIn, cancel);
}

}  // namespace umbra::jobs
