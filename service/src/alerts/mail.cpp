/*
 * Turns one job into rows in the mail outbox; the sending happens elsewhere. The store supplies
 * recipients already filtered by duty, standing and the wish for e-mail, so this code adds only
 * the tests that depend on the job: the IA and the distance from the home base. Whoever passes
 * gets a body built for them and, during quiet hours, a time before which the mail is held.
 */
#include "alerts/mail.hpp"

#include <cmath>
#include <cstdio>

#include "alerts/alerts.hpp"
#include "alerts/store.hpp"
#include "core/clock.hpp"
#include "core/geo.hpp"
#include "jobs/store.hpp"

namespace umbra::alerts {

namespace {

const char* urgency_words(jobs::Urgency u) {
  switch (u) {
    case jobs::Urgency::GroundedNow:
      return "Grounded now";
    case jobs::Urgency::Within24h:
      return "Within 24 hours";
    case jobs::Urgency::SchedulingAhead:
      return "Scheduling ahead";
  }
  // Reached only by a value outside the three cases, so the mail still opens with usable words.
  return "New job";
}

}  // namespace

int queue_job_mail(db::Conn& db, const jobs::Job& job, std::int64_t now_ms) {
  if (!job.open()) return 0;
  auto now = clock::iso(now_ms);
  auto today = now.substr(0, 10);
  int queued = 0;
  for (const auto& m : store::mail_recipients(db)) {
    // The recipient query does not look at the IA, so it is checked here by today's date, the
    // first ten characters of the stamp.
    if (job.requires_ia) {
      auto standing = jobs::store::standing(db, m.user_id);
      if (!standing || !jobs::ia_current(*standing, today)) continue;
    }
    double miles = geo::miles_between(m.latitude, m.longitude, job.latitude, job.longitude);
    // The unrounded distance decides: 100.04 miles is outside a radius of 100, though it would
    // print as 100.0.
    if (miles > radius_miles(m.radius)) continue;
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.1f", geo::round_tenth(miles));
    std::string body = std::string(urgency_words(job.urgency)) + ": " + job.aircraft + " " + job.tail + " at " +
                       job.airport + " (" + job.airport_name + "), " + distance + " miles from " + m.home_base +
                       ".\n\n" + job.issue +
                       "\n\nOpen Umbra Vazovodo to accept it or answer.\n\n"
                       "You get these emails because you asked for them under Job alerts in your account. "
                       "Quiet hours hold them back until the morning.\n";
    // Without a start there are no quiet hours. A start without an end runs to hour 0, so 22 alone
    // means 22:00 to midnight.
    std::int64_t due =
        m.quiet_start ? send_after(*m.quiet_start, m.quiet_end.value_or(0), m.quiet_tz.value_or(""), now_ms) : now_ms;
    store::queue_held_mail(db, m.email, "New job near " + m.home_base + ": " + job.tail + " at " + job.airport, body,
                           now, due > now_ms ? std::optional<std::string>(clock::iso(due)) : std::nullopt);
    ++queued;
  }
  return queued;
}

}  // namespace umbra::alerts
