// Earnings (mechanics) and spend (operators): each reads the caller's own closed-out jobs through the
// one reading of the books, so a summary, its ledger and its CSV always agree.
#include "ledgers/routes.hpp"

#include "core/clock.hpp"
#include "ledgers/csv.hpp"
#include "ledgers/ledgers.hpp"
#include "ledgers/store.hpp"
#include "ledgers/views.hpp"

namespace umbra::ledgers {

namespace {

Status mechanic_only(const User& me) {
  if (me.is_mechanic()) return Status::done();
  return forbidden("Earnings are kept for mechanics' accounts.");
}

Status operator_only(const User& me) {
  if (me.is_operator()) return Status::done();
  return forbidden("Maintenance spend is kept for operators' accounts.");
}

// Reads and answers within one read transaction, so the lines and totals come from one state.
template <typename Answer>
Reply earnings_reply(Ctx& ctx, Answer answer) {
  if (auto may = mechanic_only(ctx.me()); !may) return may.failure();
  db::Tx tx(ctx.db, db::Tx::Kind::Deferred);
  auto reading = read(ctx.db, Scope::of_mechanic(ctx.me().id, kLedgerLimit));
  return ok(answer(earnings(reading)));
}

template <typename Answer>
Reply spend_reply(Ctx& ctx, Answer answer) {
  if (auto may = operator_only(ctx.me()); !may) return may.failure();
  db::Tx tx(ctx.db, db::Tx::Kind::Deferred);
  auto reading = read(ctx.db, Scope::of_operator(ctx.me().id, Which::ClosedOut, kLedgerLimit));
  return ok(answer(spend(reading)));
}

std::string today() { return clock::now_iso().substr(0, 10); }

}  // namespace

void routes(Router& r) {
  r.api("GET", "/api/v1/me/earnings", Access::SignedIn,
        [](Ctx& ctx) { return earnings_reply(ctx, earnings_summary_view); });
  r.api("GET", "/api/v1/me/earnings/ledger", Access::SignedIn,
        [](Ctx& ctx) { return earnings_reply(ctx, earnings_ledger_view); });
  r.api("GET", "/api/v1/me/earnings/csv", Access::SignedIn, [](Ctx& ctx) {
    return earnings_reply(ctx, [](const Earnings& e) {
      return nlohmann::json{{"filename", csv::filename("earnings", today())}, {"csv", csv::earnings(e)}};
    });
  });
  r.api("GET", "/api/v1/me/spend", Access::SignedIn, [](Ctx& ctx) { return spend_reply(ctx, spend_summary_view); });
  r.api("GET", "/api/v1/me/spend/ledger", Access::SignedIn,
        [](Ctx& ctx) { return spend_reply(ctx, spend_ledger_view); });
  r.api("GET", "/api/v1/me/spend/csv", Access::SignedIn, [](Ctx& ctx) {
    return spend_reply(ctx, [](const Spend& s) {
      return nlohmann::json{{"filename", csv::filename("spend", today())}, {"csv", csv::spend(s)}};
    });
  });
}

}  // namespace umbra::ledgers
