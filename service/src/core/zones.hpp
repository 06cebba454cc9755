#pragma once
// Time zones by their IANA names, through ICU's copy of the zone database: whether a name is a real
// zone, and the wall-clock time there at an instant.

#include <cstdint>
#include <optional>
#include <string>

namespace umbra::zones {

// Whether `name` is a zone of the database ("America/Denver", "UTC"); a made-up name that merely
// looks like one ("Mars/Olympus") or an offset ("GMT+5") is not.
bool known(const std::string& name);

struct WallClock {
  int hour, minute;
};
// The hour and minute on the wall in `zone` at `ms` (milliseconds since 1970); none for an unknown zone.
std::optional<WallClock> wall_clock(const std::string& zone, std::int64_t ms);

}  // namespace umbra::zones
