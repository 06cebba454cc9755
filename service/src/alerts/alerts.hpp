#pragma once
// Who hears about a job: the mechanic's travel radius and the order of the alert list.

#include <optional>
#include <string>

namespace umbra::alerts {

// Reads the free-text travel radius ("100mi", "150 miles", "200 km") as miles; 100 when unreadable.
double radius_miles(const std::optional<std::string>& text);

// The most alerts one poll answers; the client's cursor continues from the last one.
inline constexpr size_t kPerPoll = 20;

}  // namespace umbra::alerts
