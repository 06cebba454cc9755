// The mechanic's alert list: new jobs near them and their own alerts, after a cursor.
#include <algorithm>

#include "alerts/alerts.hpp"
#include "alerts/routes.hpp"
#include "alerts/store.hpp"
#include "core/clock.hpp"
#include "core/geo.hpp"
#include "jobs/store.hpp"

namespace umbra::alerts {

namespace {

using Found = std::vector<std::pair<std::string, json>>;

// New open jobs near an on-duty, verified mechanic, released after `since`.
void nearby_jobs(Ctx& ctx, const std::string& since, const std::string& now, Found& out) {
  auto d = store::duty(ctx.db, ctx.me().id);
  auto standing = jobs::store::standing(ctx.db, ctx.me().id);
  if (!d || !d->available || !standing || !jobs::in_good_standing(*standing)) return;
  double radius = radius_miles(d->radius);
  // Jobs that need an IA reach only mechanics with a current one on file.
  bool ia_jobs = jobs::ia_current(*standing, now.substr(0, 10));
  for (const auto& job : store::released(ctx.db, since, now)) {
    if (job.requires_ia && !ia_jobs) continue;
    double miles = geo::miles_between(d->latitude, d->longitude, job.latitude, job.longitude);
    if (miles > radius) continue;
    out.emplace_back(*job.released_at, json{{"urgency", jobs::to_string(job.urgency)},
                                            {"airport", job.airport},
                                            {"miles", geo::round_tenth(miles)},
                                            {"tail", job.tail},
                                            {"aircraft", job.aircraft},
                                            {"jobId", job.public_id},
                                            {"at", *job.released_at}});
  }
}

Reply alert_list(Ctx& ctx) {
  if (!ctx.me().is_mechanic()) return forbidden("This account does not get job alerts.");
  // The cursor handed back must never pass an alert that is not readable yet, or that alert is
  // lost: every write stamps its time inside its transaction under the write lock, so once the lock
  // is free everything stamped up to the cursor is committed, and every later stamp is after it.
  std::string now;
  {
    std::lock_guard settled(ctx.app.write_lock);
    now = clock::iso(clock::cursor_ms());
  }
  auto since_text = ctx.req.get_param_value("since");
  json list = json::array();
  // Without a cursor there is nothing to catch up on: the answer only starts one.
  if (since_text.empty() || !clock::parse_iso(since_text)) return ok(json{{"now", now}, {"alerts", list}});
  auto since = clock::iso(*clock::parse_iso(since_text));
  Found found;
  nearby_jobs(ctx, since, now, found);
  for (const auto& a : store::own(ctx.db, ctx.me().id, since, now, static_cast<int>(kPerPoll)))
    found.emplace_back(a.at, json{{"title", a.title},
                                  {"body", a.body},
                                  {"at", a.at},
                                  {"urgency", a.urgency},
                                  {"airport", a.airport},
                                  {"miles", nullptr},
                                  {"tail", a.tail},
                                  {"aircraft", a.aircraft},
                                  {"jobId", a.job_id}});
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> times;
  for (const auto& f : found) times.push_back(f.first);
  for (size_t i = 0; i < page_length(times, kPerPoll); ++i) list.push_back(found[i].second);
  return ok(json{{"now", now}, {"alerts", list}});
}

}  // namespace

void routes(Router& r) { r.api("GET", "/api/v1/me/alerts", Access::SignedIn, alert_list); }

}  // namespace umbra::alerts
