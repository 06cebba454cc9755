#pragma once
// Who hears about a job: the mechanic's travel radius and the alert list.

#include <optional>
#include <string>

namespace umbra::alerts {

// Reads the free-text travel radius ("100mi", "150 miles", "200 km") as miles; 100 when unreadable.
double radius_miles(const std::optional<std::string>& text);

}  // namespace umbra::alerts
