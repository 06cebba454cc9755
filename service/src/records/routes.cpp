// The completion records of a job, superseded ones and corrections included.
#include "jobs/store.hpp"
#include "jobs/views.hpp"
#include "records/records.hpp"
#include "records/routes.hpp"
#include "records/store.hpp"
#include "records/views.hpp"

namespace umbra::records {

namespace {

Reply list(Ctx& ctx) {
  auto job = jobs::store::load(ctx.db, ctx.param("id"));
  if (!job) return not_found(jobs::kGone);
  if (auto may = may_read(jobs::relation_to(ctx.db, ctx.me(), *job)); !may) return may.failure();
  json out = json::array();
  for (const auto& r : store::for_job(ctx.db, job->id)) out.push_back(record_view(r, ctx.me(), *job));
  return ok(json{{"notice", kRecordsNotice}, {"records", out}});
}

}  // namespace

void routes(Router& r) { r.api("GET", "/api/v1/jobs/:id/records", Access::SignedIn, list); }

}  // namespace umbra::records
