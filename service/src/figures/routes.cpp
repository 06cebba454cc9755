// The owner's business figures. Staff powers need two-step sign-in, and these figures are the
// owner's alone: a dispatcher, like anyone else, is answered as if the page did not exist.
#include "figures/routes.hpp"

#include "core/clock.hpp"
#include "core/read_cache.hpp"
#include "figures/figures.hpp"
#include "figures/store.hpp"
#include "figures/views.hpp"
#include "ledgers/store.hpp"

namespace umbra::figures {

namespace {

// The figures at `now_ms`, from one read transaction so every figure describes the same moment.
json compute(db::Conn& db, std::int64_t now_ms) {
  auto now = clock::iso(now_ms);
  auto start = clock::iso(now_ms - kWindowDays * clock::kDay);
  auto before = clock::iso(now_ms - std::int64_t{2} * kWindowDays * clock::kDay);
  db::Tx tx(db, db::Tx::Kind::Deferred);
  auto reading = ledgers::read(db, ledgers::Scope::everyone(kRevenueLimit, before));
  Window current{store::activity(db, start, now), books(reading, start, now)};
  Window previous{store::activity(db, before, start), books(reading, before, start)};
  return metrics_json(current, previous, store::standing(db), now_ms);
}

// The figures are worked out again after any committed write, and at least once a minute so the
// window keeps moving; in between, every owner's desk gets the same answer.
Reply metrics(Ctx& ctx) {
  if (!ctx.me().acts_as_staff() || ctx.me().role != Role::Owner) return not_found();
  static ReadCache<json> cache;
  auto now_ms = clock::now_ms();
  return ok(cache.get(
      now_ms, [&] { return compute(ctx.db, now_ms); }, clock::kMinute));
}

}  // namespace

json overview_revenue(db::Conn& db) {
  return revenue_json(revenue(ledgers::read(db, ledgers::Scope::everyone(kRevenueLimit))));
}

void routes(Router& r) { r.api("GET", "/api/v1/admin/metrics", Access::SignedIn, metrics); }

}  // namespace umbra::figures
