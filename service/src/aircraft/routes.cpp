// The operator's aircraft, from the one reading of their own most recent jobs: a tail that changed
// hands shows nothing of what an earlier owner recorded.
#include "aircraft/routes.hpp"

#include "aircraft/aircraft.hpp"
#include "aircraft/views.hpp"
#include "core/clock.hpp"
#include "ledgers/store.hpp"

namespace umbra::aircraft {

namespace {

Reply overview_reply(Ctx& ctx) {
  if (!ctx.me().is_operator()) return forbidden("The aircraft overview is kept for operators' accounts.");
  db::Tx tx(ctx.db, db::Tx::Kind::Deferred);
  auto reading = ledgers::read(ctx.db, ledgers::Scope::of_operator(ctx.me().id, ledgers::Which::Posted, kJobsRead));
  return ok(overview_view(overview(reading, clock::now_iso().substr(0, 10))));
}

}  // namespace

void routes(Router& r) { r.api("GET", "/api/v1/me/aircraft", Access::SignedIn, overview_reply); }

}  // namespace umbra::aircraft
