// Card payments: the operator starts a checkout; the hosted checkout page takes the card (here a
// stand-in with Pay and Decline) and marks the job paid.
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/page.hpp"
#include "jobs/store.hpp"
#include "jobs/views.hpp"
#include "payments/payments.hpp"
#include "payments/routes.hpp"
#include "payments/store.hpp"

namespace umbra::payments {

namespace {

using Params = std::vector<std::string>;

Reply start_checkout(Ctx& ctx) {
  ctx.write();
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  auto rel = jobs::relation_to(ctx.db, ctx.me(), *job);
  if (rel == jobs::Relation::None) return not_found(jobs::kGone);
  if (rel != jobs::Relation::Operator) return forbidden("Only the operator who posted the job pays for it.");
  if (auto may = payable(*job); !may) return may.failure();
  auto token = crypto::random_token(32);
  auto now = clock::now_ms();
  store::open_checkout(ctx.db, job->id, crypto::sha256_hex(token), *job->budget_cents, clock::iso(now),
                       clock::iso(now + kCheckoutLifeMs));
  return ok(json{{"checkoutUrl", ctx.app.site_origin + "/pay/" + token}});
}

// The checkout page forbids framing, runs no script and posts only to itself.
const page::Policy kCheckoutPolicy{.script = false, .connect = false, .form = true, .frame_ancestors = "'none'"};

void gone(http::Response& res, const std::string& reason) {
  page::render(res, "pay-gone.html", "Payment", {{"reason", reason}}, {}, 410);
}

// The open checkout behind a token and its job, or why the link cannot be used.
struct Open {
  store::Checkout checkout;
  jobs::Job job;
};
Result<Open> open_checkout(db::Conn& db, const std::string& token) {
  auto c = store::checkout(db, crypto::sha256_hex(token));
  if (!c) return not_found("This payment link is not one of ours.");
  if (c->closed_at) return conflict("This payment link was already used, or a newer one replaced it.");
  if (c->expires_at <= clock::now_iso()) return conflict("This payment link has expired. Links work for 30 minutes.");
  auto job = jobs::store::load_by_id(db, c->job_id);
  if (!job) return not_found("This job no longer exists.");
  if (auto may = payable(*job); !may) return may.failure();
  return Open{*c, *job};
}

void show(App& app, const http::Request&, http::Response& res, const Params& p) {
  auto lease = app.pool.acquire();
  auto open = open_checkout(*lease, p.at(0));
  if (!open) return gone(res, open.error());
  auto mechanic = jobs::store::assigned_mechanic(*lease, *open->job.mechanic_id);
  page::render(res, "pay.html", "Pay",
               {{"tail", open->job.tail},
                {"airport", open->job.airport},
                {"aircraft", open->job.aircraft},
                {"mechanic", mechanic ? mechanic->full_name : std::string("Your mechanic")},
                {"amount", dollars(open->checkout.amount_cents)},
                {"token", p.at(0)}},
               kCheckoutPolicy);
}

void decide(App& app, const http::Request& req, http::Response& res, const Params& p) {
  auto decision = req.get_param_value("decision");
  auto lease = app.pool.acquire();
  std::unique_lock writer(app.write_lock);
  db::Tx tx(*lease, db::Tx::Kind::Immediate);
  auto open = open_checkout(*lease, p.at(0));
  if (!open) return gone(res, open.error());
  if (decision != "pay") {
    // Declining takes no money and changes nothing; the link stays good until it expires.
    page::render(res, "pay-declined.html", "Payment", {}, kCheckoutPolicy);
    return;
  }
  auto now = clock::now_iso();
  auto s = split(open->checkout.amount_cents);
  // Card money for a mechanic whose payouts are not set up waits until they are.
  auto mechanic = *open->job.mechanic_id;
  auto held_for = store::payouts_ready(*lease, mechanic) ? std::nullopt : std::optional(mechanic);
  if (!store::close_checkout(*lease, open->checkout.id, "PAID", now) ||
      !store::record_payment(*lease, open->job.id, s, now, held_for))
    return gone(res, "This payment link was already used.");
  jobs::store::note(*lease, open->job.id, open->job.status, "Paid by card: " + dollars(s.amount_cents));
  tx.commit();
  page::render(res, "pay-done.html", "Payment received",
               {{"amount", dollars(s.amount_cents)}, {"tail", open->job.tail}}, kCheckoutPolicy);
}

}  // namespace

void routes(Router& r) {
  App& app = r.app();
  // The token is the path's last segment; the request log leaves it out.
  app.secret_path_prefixes.emplace_back("/pay/");
  r.api("POST", "/api/v1/jobs/:id/payment", Access::SignedIn, start_checkout, Replay::NotKept);
  r.page("GET", "/pay/:token", [&app](const auto& q, auto& s, const Params& p) { show(app, q, s, p); });
  r.page("POST", "/pay/:token", [&app](const auto& q, auto& s, const Params& p) { decide(app, q, s, p); });
}

}  // namespace umbra::payments
