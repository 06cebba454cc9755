#pragma once
// Who hears about a job: the mechanic's travel radius and the order of the alert list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace umbra::alerts {

// Reads the free-text travel radius ("100mi", "150 miles", "200 km") as miles; 100 when unreadable.
double radius_miles(const std::optional<std::string>& text);

// The alerts one poll answers, oldest first; the client's cursor continues from the last one's
// time. A page never ends inside a moment: alerts that share the last one's time all come with
// it (so the page can be longer), since the next poll asks only for what is after that time.
inline constexpr size_t kPerPoll = 20;
// The page's length: `wanted` alerts of those stamped `times` (sorted), and every later one that
// shares the last one's time.
size_t page_length(const std::vector<std::string>& times, size_t wanted);

// Quiet hours from `start` to `end` (whole hours, wall clock); equal hours mean none.
bool quiet_at(std::int64_t start, std::int64_t end, int hour);

// When a mail about a new job may go to a mechanic with these quiet hours in `zone`: `now_ms`
// outside them, else the end of the quiet hours on that zone's wall clock. A zone that is not
// in the zone database is read as UTC.
std::int64_t send_after(std::int64_t start, std::int64_t end, const std::string& zone, std::int64_t now_ms);

}  // namespace umbra::alerts
