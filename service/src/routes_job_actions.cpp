// What people do to a job: accept, answer, choose, move it along, arrival time, position, cancel.
#include <set>

#include "alerts.hpp"
#include "clock.hpp"
#include "geo.hpp"
#include "jobs.hpp"
#include "routes.hpp"

namespace umbra {

namespace {
using jobs::Job;
using jobs::Relation;

// Carries a job from open to matched, en route, in progress or cancelled, along with the
// mechanics' answers, the arrival time and the live position. Handlers that change something
// validate the form first, then load the job inside the write transaction and pass it to a refuse_
// helper or their own checks; an empty refusal means the job is present and the caller may act on
// it. Two ways lead to a match: the first mechanic to accept, or the operator choosing among
// answers in CHOOSE mode. Status changes are also recorded with jobs::note.
const std::string kGone = "This job does not exist, or it is not yours to see.";

// Why this mechanic may not take work now, or empty when they may.
std::string not_eligible(db::Conn& conn, std::int64_t user_id, const Job& job) {
  // Checks run in a fixed order and the first failure is the one reported. The accept and respond
  // handlers show the text to the mechanic, while choose only tests whether it is empty.
  auto st = conn.prepare(
      "SELECT verification_status, id_verification, is_ia, ia_expires_at, insurance_expires_at FROM mechanics "
      "WHERE user_id = ?");
  st.args(user_id);
  if (!st.step()) return "Only mechanics take jobs.";
  if (st.text(0) != "VERIFIED") return "Dispatch has not verified your certificate yet, so you cannot take work.";
  if (st.text(1) != "VERIFIED") return "Check your government ID under Account before you take work.";
  // The first ten characters are the UTC date as YYYY-MM-DD, a form in which text order is date
  // order. An expiry equal to today is not smaller, so cover still counts on its last day.
  auto today = clock::iso(clock::now_ms()).substr(0, 10);
  // Missing insurance dates pass, as the application form leaves them optional.
  if (!st.null(4) && st.text(4) < today) return "Your liability insurance has expired. Update it before you take work.";
  // Here a missing date fails, unlike insurance: the job needs the IA flag, a date, and a date not
  // yet past.
  if (job.requires_ia && (st.i32(2) == 0 || st.null(3) || st.text(3) < today))
    return "This job needs a current Inspection Authorization.";
  return {};
}

// Loads the job inside the write transaction, so checks and changes see one state.
std::optional<Job> load_for_write(Ctx& ctx) {
  ctx.write();
  return jobs::load(ctx.db, ctx.param("id"));
}

std::optional<Reply> refuse_mechanic_write(Ctx& ctx, const std::optional<Job>& job) {
  if (!ctx.me().is_mechanic()) return forbidden("Only mechanics can do this.");
  if (!job || jobs::relation(ctx.db, ctx.me(), *job) == Relation::None) {
    // A mechanic with no relation to the job learns that someone else has it when it is assigned;
    // otherwise the job is reported as not there.
    if (job && job->mechanic_id) return conflict("Another mechanic has this job.");
    return not_found(kGone);
  }
  if (job->on_hold) return conflict("Vazovodo has put this job on hold. Nothing can change until it is released.");
  return std::nullopt;
}

Reply accept(Ctx& ctx) {
  auto job = load_for_write(ctx);
  // Comes before the other checks so that accepting twice, for example after a lost reply,
  // succeeds again instead of failing on a job that is no longer open.
  if (job && job->mechanic_id && *job->mechanic_id == ctx.me().id) return ok_message("This job is already yours.");
  if (auto refused = refuse_mechanic_write(ctx, job)) return *refused;
  if (job->match_mode == "CHOOSE") return conflict("The operator is choosing on this job. Send an answer instead.");
  if (auto why = not_eligible(ctx.db, ctx.me().id, *job); !why.empty()) return forbidden(why);
  auto now = clock::now_iso();
  // The WHERE clause decides the outcome: the row changes only while the job is still SUBMITTED
  // and without a mechanic. Status was not tested above, so zero changed rows also covers a job
  // that has moved on in some other way.
  auto won = ctx.db
                 .prepare("UPDATE jobs SET status = 'MATCHED', mechanic_id = ?, matched_at = ?, updated_at = ? "
                          "WHERE id = ? AND status = 'SUBMITTED' AND mechanic_id IS NULL")
                 .args(ctx.me().id, now, now, job->id)
                 .run();
  if (won != 1) return conflict("Another mechanic took this job a moment ago.");
  // Must follow the check on won, or the job's history would name a mechanic who did not get it.
  jobs::note(ctx.db, job->id, "MATCHED", "Accepted by " + ctx.me().full_name);
  return ok_message("The job is yours. The operator's contact details are on the job page — call them before you set off.");
}

Reply respond(Ctx& ctx) {
  static const std::set<std::int64_t> allowed{15, 30, 45, 60, 90, 120};
  Form form(ctx.body);
  auto eta = form.integer("etaMinutes", 1, 120, "Pick how soon you can be there.");
  // The range check alone would let 20 through; the set narrows it to the offered steps. The eta
  // test keeps a missing or out-of-range value from being dereferenced.
  if (eta && !allowed.count(*eta)) form.error("etaMinutes", "Pick how soon you can be there.");
  auto note = form.text("note", 500);
  if (!form.ok()) return invalid(form.details());
  auto job = load_for_write(ctx);
  if (auto refused = refuse_mechanic_write(ctx, job)) return *refused;
  if (job->match_mode != "CHOOSE") return conflict("This job goes to the first mechanic to accept. Accept it instead.");
  if (auto why = not_eligible(ctx.db, ctx.me().id, *job); !why.empty()) return forbidden(why);
  // Each mechanic has one answer per job. Answering again replaces the time, the note and the
  // stamp, so a second answer without a note does not keep the first note.
  ctx.db
      .prepare("INSERT INTO responses (job_id, mechanic_id, eta_minutes, note, at) VALUES (?, ?, ?, ?, ?) "
               "ON CONFLICT (job_id, mechanic_id) DO UPDATE SET eta_minutes = excluded.eta_minutes, "
               "note = excluded.note, at = excluded.at")
      .args(job->id, ctx.me().id, *eta, note, clock::now_iso())
      .run();
  return no_content();
}

Reply withdraw(Ctx& ctx) {
  auto job = load_for_write(ctx);
  if (!ctx.me().is_mechanic()) return forbidden("Only mechanics can do this.");
  if (!job) return not_found(kGone);
  if (job->status != "SUBMITTED") return conflict("The operator has already chosen, so the answer stands.");
  // Touches the caller's own answer only. Having none deletes nothing and still returns the same
  // empty success, so a repeated withdrawal does no harm.
  ctx.db.prepare("DELETE FROM responses WHERE job_id = ? AND mechanic_id = ?").args(job->id, ctx.me().id).run();
  return no_content();
}

// The operator who posted the job, or staff; everyone else is told the job is not there.
std::optional<Reply> refuse_owner_write(Ctx& ctx, const std::optional<Job>& job) {
  if (!job) return not_found(kGone);
  auto rel = jobs::relation(ctx.db, ctx.me(), *job);
  if (rel != Relation::Operator && rel != Relation::Staff) return not_found(kGone);
  // Callers dereference the job after this, which holds because an empty one was refused above.
  return std::nullopt;
}

Reply choose(Ctx& ctx) {
  Form form(ctx.body);
  auto mechanic = form.text("mechanicId", 64, "Pick a mechanic who answered.");
  if (!form.ok()) return invalid(form.details());
  auto job = load_for_write(ctx);
  if (auto refused = refuse_owner_write(ctx, job)) return *refused;
  if (job->match_mode != "CHOOSE") return conflict("This job goes to the first mechanic to accept.");
  if (job->status != "SUBMITTED" || job->mechanic_id) return conflict("A mechanic is already on this job.");
  if (job->on_hold) return conflict("Vazovodo has put this job on hold. Nothing can change until it is released.");
  // The form carries a public id, and joining through responses means that an existing mechanic
  // who did not answer this job cannot be picked.
  auto st = ctx.db.prepare(
      "SELECT u.id, u.full_name FROM responses r JOIN users u ON u.id = r.mechanic_id WHERE r.job_id = ? "
      "AND u.public_id = ? AND u.deleted_at IS NULL");
  st.args(job->id, mechanic);
  if (!st.step()) return invalid(json{{"mechanicId", "That mechanic has not answered this job."}},
                                 "That mechanic has not answered this job.");
  auto mech_id = st.i64(0);
  auto name = st.text(1);
  // Checked again because insurance or verification may have lapsed since the answer was sent. The
  // operator is told only that the mechanic cannot take work, not why.
  if (auto why = not_eligible(ctx.db, mech_id, *job); !why.empty())
    return conflict(name + " cannot take work right now. Choose someone else.");
  auto now = clock::now_iso();
  // No status condition is needed as in accept's update: status and mechanic_id were tested on a
  // job loaded inside this same write transaction.
  ctx.db
      .prepare("UPDATE jobs SET status = 'MATCHED', mechanic_id = ?, matched_at = ?, updated_at = ? WHERE id = ?")
      .args(mech_id, now, now, job->id)
      .run();
  jobs::note(ctx.db, job->id, "MATCHED", "The operator chose " + name);
  // The mechanic did not make this request, so they are told by an alert; in accept the mechanic
  // is the caller and the reply is enough.
  jobs::alert(ctx.db, mech_id, *job, "You have the job at " + job->airport,
              job->tail + " — " + job->aircraft + ". The operator chose you; their contact details are on the job.");
  return ok_message(name + " has the job. They can see your contact details now.");
}

// The assigned mechanic; others get forbidden (a mechanic) or not_found.
std::optional<Reply> refuse_assigned_write(Ctx& ctx, const std::optional<Job>& job) {
  if (!job) return not_found(kGone);
  // The hold is mentioned only to the assigned mechanic. Staff get no exception here, so set_eta
  // deals with them before calling this.
  if (job->mechanic_id && *job->mechanic_id == ctx.me().id) {
    if (job->on_hold) return conflict("Vazovodo has put this job on hold. Nothing can change until it is released.");
    return std::nullopt;
  }
  if (ctx.me().is_mechanic()) return forbidden("You are not the mechanic on this job.");
  return not_found(kGone);
}

Reply progress(Ctx& ctx) {
  Form form(ctx.body);
  auto status = form.text("status", 20, "Say which step the job is at.");
  if (!status.empty() && status != "EN_ROUTE" && status != "IN_PROGRESS")
    form.error("status", "A job moves to EN_ROUTE or IN_PROGRESS from here.");
  if (!form.ok()) return invalid(form.details());
  auto job = load_for_write(ctx);
  if (auto refused = refuse_assigned_write(ctx, job)) return *refused;
  // Steps go forward only. MATCHED may go to EN_ROUTE or straight to IN_PROGRESS, EN_ROUTE may go
  // to IN_PROGRESS, and repeating the current step is refused as a conflict.
  bool allowed = (status == "EN_ROUTE" && job->status == "MATCHED") ||
                 (status == "IN_PROGRESS" && (job->status == "MATCHED" || job->status == "EN_ROUTE"));
  if (!allowed) return conflict("The job cannot move to that step from where it is now.");
  ctx.db.prepare("UPDATE jobs SET status = ?, updated_at = ? WHERE id = ?").args(status, clock::now_iso(), job->id).run();
  // Positions are kept only while the mechanic drives.
  if (status == "IN_PROGRESS") ctx.db.prepare("DELETE FROM positions WHERE job_id = ?").args(job->id).run();
  jobs::note(ctx.db, job->id, status, status == "EN_ROUTE" ? "The mechanic is on the way" : "Work started");
  return no_content();
}

// Serves both PUT and DELETE. With clear set the body is not read and eta stays empty, which the
// update below stores as NULL.
Reply set_eta(Ctx& ctx, bool clear) {
  std::optional<std::int64_t> eta;
  if (!clear) {
    Form form(ctx.body);
    auto text = form.text("eta", 40, "Give the arrival time.");
    eta = clock::parse_iso(text);
    auto now = clock::now_ms();
    // An empty field already has its message from form.text, so only unreadable text is reported
    // here. The accepted window runs from ten minutes ago to seven days ahead, which lets through
    // a time that has just slipped past.
    if (!text.empty() && !eta) form.error("eta", "Give the arrival time as an ISO 8601 instant.");
    else if (eta && (*eta < now - 10 * clock::kMinute || *eta > now + 7 * clock::kDay))
      form.error("eta", "Pick a time between now and a week from now.");
    if (!form.ok()) return invalid(form.details());
  }
  auto job = load_for_write(ctx);
  // The job is part of the test on purpose: staff asking for a missing job fall through to
  // refuse_assigned_write, which answers not found, so job->status below is never read from an
  // empty job. Staff acting on a real job skip both its assignment and its hold check.
  bool staff = ctx.me().acts_as_staff() && job;
  if (!staff)
    if (auto refused = refuse_assigned_write(ctx, job)) return *refused;
  if (job->status != "MATCHED" && job->status != "EN_ROUTE")
    return conflict("The arrival time can change only before work starts.");
  ctx.db.prepare("UPDATE jobs SET eta_at = ?, updated_at = ? WHERE id = ?")
      .args(eta ? std::optional<std::string>(clock::iso(*eta)) : std::nullopt, clock::now_iso(), job->id)
      .run();
  return no_content();
}

Reply share_position(Ctx& ctx) {
  Form form(ctx.body);
  auto lat = form.number("latitude", -90, 90, "Latitude must be between -90 and 90.");
  auto lon = form.number("longitude", -180, 180, "Longitude must be between -180 and 180.");
  std::optional<std::int64_t> accuracy;
  // Accuracy is optional: when the field is absent the value stays empty and NULL is stored.
  if (form.has("accuracyM")) accuracy = form.integer("accuracyM", 0, 100000, "Accuracy is whole metres.");
  auto at = clock::parse_iso(form.text("at", 40, "Give the time of the fix."));
  if (!at) form.error("at", "Give the time of the fix as an ISO 8601 instant.");
  if (!form.ok()) return invalid(form.details());
  auto job = load_for_write(ctx);
  if (auto refused = refuse_assigned_write(ctx, job)) return *refused;
  // Matches the cleanup in progress and cancel: both delete the position, and a late report must
  // not bring it back.
  if (job->status != "EN_ROUTE") return conflict("The job is not en route any more.");
  // One row per job holds the latest fix. The closing WHERE drops reports that arrive out of
  // order: with a fix from 12:05 stored, one from 12:03 changes nothing, though the sender still
  // gets success. The at column is the time the client gave, received_at the server's.
  ctx.db
      .prepare("INSERT INTO positions (job_id, latitude, longitude, accuracy_m, at, received_at) VALUES (?, ?, ?, ?, ?, ?) "
               "ON CONFLICT (job_id) DO UPDATE SET latitude = excluded.latitude, longitude = excluded.longitude, "
               "accuracy_m = excluded.accuracy_m, at = excluded.at, received_at = excluded.received_at "
               "WHERE excluded.at >= positions.at")
      .args(job->id, *lat, *lon, accuracy, clock::iso(*at), clock::now_iso())
      .run();
  return no_content();
}

// Does its own check of the assigned mechanic instead of using refuse_assigned_write, so a job on
// hold or already past EN_ROUTE does not keep a mechanic from removing their position.
Reply stop_position(Ctx& ctx) {
  auto job = load_for_write(ctx);
  if (!job) return not_found(kGone);
  if (!job->mechanic_id || *job->mechanic_id != ctx.me().id)
    return ctx.me().is_mechanic() ? forbidden("You are not the mechanic on this job.") : not_found(kGone);
  ctx.db.prepare("DELETE FROM positions WHERE job_id = ?").args(job->id).run();
  return no_content();
}

// The answer to what cancelling would mean at the job's present status. The explanation is shown
// to the user in either case, and becomes the conflict message when allowed is false.
struct Terms {
  bool allowed;
  std::int64_t fee_cents;
  std::string explanation;
};

// Gives the preview and the real cancellation the same rules. The refund sentence is added to the
// allowed cases only, and only for a job that is PAID.
Terms terms_for(const Job& job) {
  std::string refund = job.payment_status == "PAID" ? " Your card payment is refunded in full." : "";
  if (!job.active()) return {false, 0, "This job is finished, so there is nothing to cancel."};
  if (job.status == "SUBMITTED") return {true, 0, "No mechanic is on the job yet, so cancelling costs nothing." + refund};
  if (job.status == "MATCHED")
    return {true, 0, "Your mechanic has not set off yet, so cancelling costs nothing. We tell them at once." + refund};
  // The fee is in cents, so 7500 is the $75.00 named in the text; change the two together.
  if (job.status == "EN_ROUTE")
    return {true, 7500,
            "Your mechanic is already on the way. Cancelling now costs a $75.00 call-out fee for their travel, "
            "invoiced separately." + refund};
  // Reached by an active job in none of the statuses above, such as IN_PROGRESS.
  return {false, 0, "Work has started. Call your mechanic, or ask dispatch to stop the job."};
}

Reply cancellation_terms(Ctx& ctx) {
  auto job = jobs::load(ctx.db, ctx.param("id"));
  if (auto refused = refuse_owner_write(ctx, job)) return *refused;
  // Only a preview, with nothing reserved. The cancel handler works the terms out again, so a job
  // shown as free while MATCHED costs 7500 cents if the mechanic sets off before the operator
  // confirms.
  auto t = terms_for(*job);
  return ok(json{{"allowed", t.allowed}, {"feeCents", t.fee_cents}, {"explanation", t.explanation}});
}

Reply cancel(Ctx& ctx) {
  auto job = load_for_write(ctx);
  if (auto refused = refuse_owner_write(ctx, job)) return *refused;
  auto t = terms_for(*job);
  if (!t.allowed) return conflict(t.explanation);
  // Taken from the job as loaded, before the update below changes its payment status. A job that
  // was not PAID keeps the payment status it had, and the reply says refunded is false.
  bool refunded = job->payment_status == "PAID";
  ctx.db
      .prepare("UPDATE jobs SET status = 'CANCELLED', cancel_fee_cents = ?, payment_status = ?, updated_at = ? "
               "WHERE id = ?")
      .args(t.fee_cents, refunded ? "REFUNDED" : job->payment_status, clock::now_iso(), job->id)
      .run();
  ctx.db.prepare("DELETE FROM positions WHERE job_id = ?").args(job->id).run();
  bool by_staff = jobs::relation(ctx.db, ctx.me(), *job) == Relation::Staff;
  jobs::note(ctx.db, job->id, "CANCELLED", by_staff ? "Cancelled by Vazovodo" : "Cancelled by the operator");
  // A job cancelled while still open has no mechanic to tell. The loaded copy still holds the
  // assignment and the details used in the alert.
  if (job->mechanic_id)
    jobs::alert(ctx.db, *job->mechanic_id, *job, "Job at " + job->airport + " cancelled",
                job->tail + " — " + job->aircraft + ". You do not need to go.");
  return ok(json{{"refunded", refunded}, {"feeCents", t.fee_cents}});
}

}  // namespace

void register_job_actions(httplib::Server& server, App& app) {
  route(server, app, "POST", "/api/v1/jobs/:id/acceptance", Access::SignedIn, accept);
  route(server, app, "PUT", "/api/v1/jobs/:id/responses", Access::SignedIn, respond);
  route(server, app, "DELETE", "/api/v1/jobs/:id/responses", Access::SignedIn, withdraw);
  route(server, app, "POST", "/api/v1/jobs/:id/choice", Access::SignedIn, choose);
  route(server, app, "POST", "/api/v1/jobs/:id/progress", Access::SignedIn, progress);
  // The two lambdas fix the clear flag, since a route handler takes only the context: PUT sets the
  // arrival time and DELETE clears it.
  route(server, app, "PUT", "/api/v1/jobs/:id/eta", Access::SignedIn, [](Ctx& c) { return set_eta(c, false); });
  route(server, app, "DELETE", "/api/v1/jobs/:id/eta", Access::SignedIn, [](Ctx& c) { return set_eta(c, true); });
  route(server, app, "PUT", "/api/v1/jobs/:id/position", Access::SignedIn, share_position);
  route(server, app, "DELETE", "/api/v1/jobs/:id/position", Access::SignedIn, stop_position);
  route(server, app, "GET", "/api/v1/jobs/:id/cancellation", Access::SignedIn, cancellation_terms);
  route(server, app, "POST", "/api/v1/jobs/:id/cancellation", Access::SignedIn, cancel);
}

}  // namespace umbra
