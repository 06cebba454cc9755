// The owner's business figures. Staff powers need two-step sign-in, and these figures are the
// owner's alone: a dispatcher, like anyone else, is answered as if the page did not exist.
#include "figures/routes.hpp"

#include "core/clock.hpp"
#include "figures/figures.hpp"
#include "figures/store.hpp"
#include "figures/views.hpp"
#include "ledgers/store.hpp"

namespace umbra::figures {

namespace {

Reply metrics(Ctx& ctx) {
  if (!ctx.me().acts_as_staff() || ctx.me().role != Role::Owner) return not_found();
  auto now_ms = clock::now_ms();
  auto now = clock::iso(now_ms);
  auto start = clock::iso(now_ms - kWindowDays * clock::kDay);
  auto before = clock::iso(now_ms - 2 * kWindowDays * clock::kDay);
  // One read transaction, so every figure describes the same moment.
  db::Tx tx(ctx.db, db::Tx::Kind::Deferred);
  auto reading = ledgers::read(ctx.db, ledgers::Scope::everyone(kRevenueLimit, before));
  Window current{store::activity(ctx.db, start, now), books(reading, start, now)};
  Window previous{store::activity(ctx.db, before, start), books(reading, before, start)};
  auto answer = metrics_json(current, previous, store::standing(ctx.db), now_ms);
  tx.commit();
  return ok(answer);
}

}  // namespace

json overview_revenue(db::Conn& db) {
  return revenue_json(revenue(ledgers::read(db, ledgers::Scope::everyone(kRevenueLimit))));
}

void routes(Router& r) { r.api("GET", "/api/v1/admin/metrics", Access::SignedIn, metrics); }

}  // namespace umbra::figures
