// The desk's mechanic roster: its part of the overview, the four things a dispatcher does to a
// mechanic (decide, check the certificate, suspend or reinstate, clear a register re-check).
// (The register import itself is a step of the configuration page, in health/.) Every change writes its audit row in
// the request's one write transaction and repeats the state it expects, so of two dispatchers acting at once one
// changes the mechanic and the other is told; only the change that happened is on the trail.
#include "core/clock.hpp"
#include "desk/roster.hpp"
#include "desk/roster_store.hpp"
#include "desk/roster_views.hpp"
#include "desk/routes.hpp"
#include "desk/store.hpp"
#include "registry/registry.hpp"
#include "registry/store.hpp"

namespace umbra::desk {

namespace {

using store::Subject;

std::optional<std::string> query(const Ctx& ctx, const char* name) {
  if (!ctx.req.has_param(name)) return std::nullopt;
  return ctx.req.get_param_value(name);
}

std::optional<registry::InForce> in_force(db::Conn& db) {
  auto last = registry::store::last_import(db);
  if (!last) return std::nullopt;
  return registry::InForce{last->imported_at};
}

// The mechanic of the path inside the write transaction, for staff only.
Result<Subject> subject_for_write(Ctx& ctx) {
  if (!ctx.me().acts_as_staff()) return not_found();
  ctx.write();
  auto m = store::subject(ctx.db, ctx.param("id"));
  if (!m) return not_found("This mechanic is not on the roster.");
  return *m;
}

// The name decisions are announced under: the one on the verified ID when there is one.
std::string known_as(const Subject& m) { return m.verified_name.value_or(m.full_name); }

void record(Ctx& ctx, const Subject& m, std::string label, std::string summary, bool high_impact) {
  store::audit(ctx.db, {ctx.me().id, std::move(label), high_impact, std::move(summary), "MECHANIC", m.id, m.full_name},
               clock::now_iso());
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Reply decide(Ctx& ctx) {
  Form form(ctx.body);
  auto status = form.text("status", 20, "Pick VERIFIED or REJECTED.");
  if (!form.ok()) return form.first_refusal();
  auto decision = read_decision(status);
  if (!decision) return decision.failure();
  auto m = subject_for_write(ctx);
  if (!m) return m.failure();
  bool verify = *decision == "VERIFIED";
  auto note = (verify ? "Approved by " : "Rejected by ") + ctx.me().full_name + ".";
  if (!store::decide(ctx.db, m->user_id, *decision, note))
    return conflict(known_as(*m) + " was already " + lower(m->verification) +
                    " by another dispatcher. Nothing was changed.");
  record(ctx, *m, verify ? "Verified a mechanic" : "Rejected a mechanic",
         (verify ? "Approved " : "Rejected ") + known_as(*m) + " (certificate " + m->certificate + ").", !verify);
  return no_content();
}

Reply cert_check(Ctx& ctx) {
  auto m = subject_for_write(ctx);
  if (!m) return m.failure();
  auto now = clock::now_iso();
  auto register_in_force = in_force(ctx.db);
  std::optional<registry::Airman> airman;
  if (register_in_force) airman = registry::store::airman(ctx.db, m->cert_key);
  auto verdict =
      registry::certificate_check(register_in_force, airman, m->full_name, m->verified_name, m->certificate, now);
  store::record_check(ctx.db, m->user_id, verdict.status, verdict.detail.value_or(""), now);
  record(
      ctx, *m, "Checked a certificate",
      "Checked " + m->full_name + "'s certificate " + m->certificate + " against the register: " + verdict.label + ".",
      false);
  return ok(json{{"status", verdict.status}, {"label", verdict.label}, {"note", or_null(verdict.detail)}});
}

Reply suspension(Ctx& ctx) {
  Form form(ctx.body);
  if (!ctx.body.contains("suspend") || !ctx.body["suspend"].is_boolean())
    form.error("suspend", "Say whether to suspend or reinstate.");
  bool suspend = form.flag("suspend");
  auto reason = form.text("reason", kReasonMax);
  if (suspend && reason.empty() && form.ok())
    form.error("reason", "Say what prompted the suspension and what needs to be established before it is lifted.");
  if (!form.ok()) return form.first_refusal();
  auto m = subject_for_write(ctx);
  if (!m) return m.failure();
  if (suspend) {
    if (!store::suspend(ctx.db, m->user_id, reason, "Suspended: " + reason, clock::now_iso()))
      return conflict(m->full_name + " is already suspended. Nothing was changed.");
    record(ctx, *m, "Suspended a mechanic", "Suspended " + m->full_name + " pending review: " + reason, true);
  } else {
    if (!store::lift_suspension(ctx.db, m->user_id, "Suspension lifted by " + ctx.me().full_name + "."))
      return conflict(m->full_name + " is not suspended. Nothing was changed.");
    record(ctx, *m, "Lifted a suspension", m->full_name + " can take work again.", false);
  }
  return no_content();
}

Reply clear_recheck(Ctx& ctx) {
  Form form(ctx.body);
  auto note = form.text("note", kNoteMax);
  if (!form.ok()) return form.first_refusal();
  auto m = subject_for_write(ctx);
  if (!m) return m.failure();
  auto said = note.empty() ? "Still certificated." : "Still certificated: " + note;
  if (!store::clear_flag(ctx.db, m->user_id, said))
    return conflict(m->full_name + " is not flagged for a re-check. Nothing was changed.");
  record(ctx, *m, "Cleared a register re-check", "Cleared the register flag on " + m->full_name + ". " + said, false);
  return no_content();
}

}  // namespace

Status add_roster(Ctx& ctx, json& overview) {
  auto q = read_roster_query(query(ctx, "tab"), query(ctx, "search"), query(ctx, "r"));
  if (!q) return q.failure();
  auto counts = store::roster_counts(ctx.db, q->search);
  auto waiting = q->search ? store::roster_counts(ctx.db, std::nullopt).pending : counts.pending;
  overview["roster"] = roster_json(store::roster_page(ctx.db, *q, kRosterPage), *q, counts, waiting, in_force(ctx.db));
  overview["faaRecheck"] = recheck_json(store::rechecks(ctx.db, kRecheckLimit));
  return Status::done();
}

void roster_routes(Router& r) {
  r.api("POST", "/api/v1/admin/mechanics/:id/verification", Access::SignedIn, decide);
  r.api("POST", "/api/v1/admin/mechanics/:id/cert-check", Access::SignedIn, cert_check);
  r.api("POST", "/api/v1/admin/mechanics/:id/suspension", Access::SignedIn, suspension);
  r.api("DELETE", "/api/v1/admin/mechanics/:id/faa-recheck", Access::SignedIn, clear_recheck);
}

}  // namespace umbra::desk
