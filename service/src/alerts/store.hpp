#pragma once
// The SQL of the alert list: a mechanic's duty and base, jobs released in a window, own alerts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "jobs/jobs.hpp"

namespace umbra::alerts::store {

struct Duty {
  bool available;
  std::string verification;
  std::optional<std::string> radius;
  double latitude, longitude;
};
std::optional<Duty> duty(db::Conn& db, std::int64_t mechanic_id);
// Open jobs released in (since, until], oldest first; all of them (no more than the open jobs).
std::vector<jobs::Job> released(db::Conn& db, const std::string& since, const std::string& until);
struct Own {
  std::string title, body, at, urgency, airport, tail, aircraft, job_id;
};
// The user's own alerts stamped in (since, until], oldest first: the first `at_least` of them and
// every later one that shares the last one's stamp, so a page cut there never splits a moment.
std::vector<Own> own(db::Conn& db, std::int64_t user_id, const std::string& since, const std::string& until,
                     int at_least);

// Mechanics who asked for job e-mails and can take work: on duty, in good standing (verified, not
// suspended), signed up.
struct MailRecipient {
  std::int64_t user_id;
  std::string email, home_base;
  std::optional<std::string> radius;
  double latitude, longitude;
  std::optional<std::int64_t> quiet_start, quiet_end;
  std::optional<std::string> quiet_tz;
};
std::vector<MailRecipient> mail_recipients(db::Conn& db);
// Puts a job alert mail into the outbox, not to be delivered before `not_before` when one is given.
void queue_held_mail(db::Conn& db, const std::string& to, const std::string& subject, const std::string& body,
                     const std::string& now, const std::optional<std::string>& not_before);

}  // namespace umbra::alerts::store
