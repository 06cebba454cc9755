/*
 * Turns the finished overview into the JSON answer, nesting each aircraft's directives under it
 * and adding the scope notice and the truncation flag.
 */
#include "aircraft/views.hpp"

#include "core/http.hpp"

namespace umbra::aircraft {

namespace {

// `recurring` is left out because the upcoming list holds only recurring directives. At most one
// of `nextDueAtHours` and `nextDueNote` carries a value: "150" gives the number, "about 150" the
// text.
nlohmann::json directive_view(const Directive& d) {
  return {{"id", d.id},
          {"adNumber", d.ad_number},
          {"description", d.description},
          {"method", or_null(d.method)},
          {"compliedAt", or_null(d.complied_at)},
          {"nextDueAt", or_null(d.next_due_at)},
          {"nextDueAtHours", or_null(d.next_due_hours)},
          {"nextDueNote", or_null(d.next_due_text)},
          {"overdueByDate", d.overdue_by_date},
          {"requestId", d.request_id}};
}

}  // namespace

nlohmann::json overview_view(const Overview& o) {
  auto list = nlohmann::json::array();
  for (const auto& a : o.aircraft) {
    // Starting from array() makes an aircraft without directives give [] rather than null.
    auto ads = nlohmann::json::array();
    for (const auto& d : a.upcoming) ads.push_back(directive_view(d));
    list.push_back({{"tail", a.tail},
                    {"makeModel", a.make_model},
                    {"jobs", a.jobs},
                    {"costedJobs", a.costed_jobs},
                    {"totalCents", a.total_cents},
                    {"lastWorkedAt", or_null(a.last_worked_at)},
                    {"latestTimeInService", or_null(a.latest_time_in_service)},
                    {"upcomingAds", ads}});
  }
  return {{"aircraft", list}, {"scopeNotice", kScopeNotice}, {"truncated", o.truncated}};
}

}  // namespace umbra::aircraft
