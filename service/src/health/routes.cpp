// The desk's configuration page and its hand-run steps. Staff with two-step sign-in only; anyone
// else is answered as if these did not exist. Each step does the real work (the airport list read
// again, the airmen register imported, an alert written to the sink, the outbox drained), answers
// what happened as {ok, message} even when it did not go well, and leaves an audit row.
#include "health/routes.hpp"

#include "core/alert_sink.hpp"
#include "core/clock.hpp"
#include "core/embedded.hpp"
#include "core/store.hpp"
#include "desk/store.hpp"
#include "health/health.hpp"
#include "health/store.hpp"
#include "health/views.hpp"
#include "mail/drain.hpp"
#include "mail/store.hpp"
#include "registry/import.hpp"

namespace umbra::health {

namespace {

bool staff(const Ctx& ctx) { return ctx.me().acts_as_staff(); }

Evidence evidence(Ctx& ctx) {
  auto now = clock::now_ms();
  Evidence e;
  e.now_ms = now;
  e.data_dir = ctx.app.config.data_dir;
  e.photo_origin = ctx.app.photo_origin;
  e.mail = mail::store::queue(ctx.db, clock::iso(now - clock::kDay), clock::iso(now - kOverdueMs));
  e.faa = registry::register_state(ctx.db);
  e.faa_run = store::last_run(ctx.db, "faa");
  e.airports_run = store::last_run(ctx.db, "airports");
  e.work = store::work(ctx.db, clock::iso(now - 30 * clock::kDay));
  e.tiles = ctx.app.start_notes.get("tiles");
  e.sink = alert_sink::state(ctx.app.config.data_dir);
  e.human_check_required = ctx.app.config.require_human_check;
  return e;
}

void audit(Ctx& ctx, const std::string& key, const std::string& label, const std::string& summary, bool high_impact,
           const std::string& target_type = "SERVICE") {
  desk::store::audit(ctx.db, {ctx.me().id, label, high_impact, summary, target_type, key, std::nullopt},
                     clock::now_iso());
}

Reply step_answer(bool ok, const std::string& message) { return umbra::ok(json{{"ok", ok}, {"message", message}}); }

Reply config(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  auto since = clock::iso(clock::now_ms() - kBuildDays * clock::kDay);
  const auto& minimum = ctx.app.config.min_client_version;
  return ok(config_json(lines(evidence(ctx)), builds(store::builds(ctx.db, since), minimum), minimum,
                        mail::store::dead_letters(ctx.db, kDeadLetterLimit)));
}

// "Import every airport": the bundled list read again.
Reply import_airports(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  ctx.write();
  auto now = clock::now_iso();
  auto read = umbra::store::reload_airports(ctx.db, embedded::airports_csv());
  std::string message = read ? "Read " + count(read->read, "airport", "airports") +
                                   " from the bundled list: " + std::to_string(read->added) +
                                   " new, the rest brought up to date."
                             : read.error() + " Nothing was changed.";
  store::record_run(ctx.db, "airports", read.ok(), message, now);
  audit(ctx, "airports", read ? "Imported every airport" : "Airport import failed", message, false);
  return step_answer(read.ok(), message);
}

// "Check the FAA now": imports the register; a refused file is an answer too (ok false), with its
// own audit row saying so, since the dispatcher did run the step.
Reply import_register(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  ctx.write();
  auto now = clock::now_iso();
  auto outcome = registry::import_register(ctx.db, ctx.app.config.data_dir, now);
  store::record_run(ctx.db, "faa", outcome.ok, outcome.message, now);
  desk::store::audit(ctx.db,
                     {ctx.me().id, outcome.ok ? "Imported the airmen register" : "Airmen register refused", !outcome.ok,
                      outcome.message, "REGISTER", "faa", std::optional<std::string>("FAA airmen register")},
                     now);
  return step_answer(outcome.ok, outcome.message);
}

// "Send a test alert": one line in the local alert sink.
Reply test_alert(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  auto now = clock::now_iso();
  auto written =
      alert_sink::raise(ctx.app.config.data_dir, "Test alert",
                        "Sent from the desk by " + ctx.me().full_name + " to check that alerts arrive.", now);
  auto message = written ? "A test alert was written to " + alert_sink::path(ctx.app.config.data_dir) + "."
                         : "The test alert could not be written: " + written.error() + ".";
  ctx.write();
  store::record_run(ctx.db, "alert", written.ok(), message, now);
  audit(ctx, "alert", "Sent a test alert", message, false);
  return step_answer(written.ok(), message);
}

// "Send queued email now": the drain, run at once. It takes the write lock mail by mail itself, so
// the request's own transaction starts only after it.
Reply drain(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  mail::Drained done;
  std::string message;
  bool ok = true;
  try {
    done = mail::drain_outbox(ctx.app);
    if (done.sent == 0 && done.failed == 0) {
      message = "Nothing was due to be sent.";
    } else {
      message = "Sent " + count(done.sent, "e-mail", "e-mails") + ".";
      if (done.failed > done.gave_up)
        message += " " + count(done.failed - done.gave_up, "e-mail was", "e-mails were") +
                   " refused and will be tried again on the schedule.";
      if (done.gave_up > 0)
        message += " " + count(done.gave_up, "e-mail", "e-mails") + " gave up after the last attempt.";
      ok = done.failed == 0;
    }
  } catch (const std::exception& e) {
    ok = false;
    message = "The drain stopped: " + std::string(e.what()) + ". What was sent before stays sent.";
  }
  ctx.write();
  auto now = clock::now_iso();
  store::record_run(ctx.db, "drain", ok, message, now);
  audit(ctx, "drain", "Ran the mail drain", message, false);
  return step_answer(ok, message);
}

// Retrying an e-mail that gave up: back in the queue once; a mail already back, or sent, is left alone.
Reply retry(Ctx& ctx) {
  if (!staff(ctx)) return not_found();
  auto text = ctx.param("id");
  std::int64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || id > 1'000'000'000'000) return not_found("That e-mail is not in the outbox.");
    id = id * 10 + (c - '0');
  }
  if (text.empty()) return not_found("That e-mail is not in the outbox.");
  ctx.write();
  auto mail = mail::store::find(ctx.db, id);
  if (!mail) return not_found("That e-mail is not in the outbox.");
  if (!mail::store::revive(ctx.db, id, clock::now_iso())) return ok(json{{"revived", false}});
  audit(ctx, std::to_string(id), "Retried an e-mail",
        "Put the " + mail->kind + " to " + mail->recipient + " back in the queue after it gave up.", false, "EMAIL");
  return ok(json{{"revived", true}});
}

}  // namespace

json overview_status(Ctx& ctx) { return status_json(lines(evidence(ctx))); }

void routes(Router& r) {
  r.api("GET", "/api/v1/admin/config", Access::SignedIn, config);
  r.api("POST", "/api/v1/admin/config/airports", Access::SignedIn, import_airports);
  r.api("POST", "/api/v1/admin/config/faa", Access::SignedIn, import_register);
  r.api("POST", "/api/v1/admin/config/alert", Access::SignedIn, test_alert);
  r.api("POST", "/api/v1/admin/config/drain", Access::SignedIn, drain);
  r.api("POST", "/api/v1/admin/outbox/:id/retry", Access::SignedIn, retry);
}

}  // namespace umbra::health
