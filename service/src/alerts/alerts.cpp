#include "alerts/alerts.hpp"

#include <algorithm>
#include <regex>

#include "core/zones.hpp"

namespace umbra::alerts {

double radius_miles(const std::optional<std::string>& text) {
  if (!text) return 100;
  static const std::regex number(R"(([0-9]{1,5}(\.[0-9]+)?)\s*(km|kilomet)?)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(*text, m, number)) return 100;
  double v = std::stod(m[1].str());
  // "200 km" becomes about 124.3 miles.
  if (m[3].matched) v *= 0.621371;
  return std::clamp(v, 1.0, 1000.0);
}

size_t page_length(const std::vector<std::string>& times, size_t wanted) {
  size_t n = std::min(times.size(), wanted);
  while (n > 0 && n < times.size() && times[n] == times[n - 1]) ++n;
  return n;
}

bool quiet_at(std::int64_t start, std::int64_t end, int hour) {
  if (start == end) return false;
  return start < end ? (hour >= start && hour < end) : (hour >= start || hour < end);
}

std::int64_t send_after(std::int64_t start, std::int64_t end, const std::string& zone, std::int64_t now_ms) {
  const std::string& name = zones::known(zone) ? zone : std::string("UTC");
  auto hour_at = [&](std::int64_t ms) { return zones::wall_clock(name, ms).value_or(zones::WallClock{0, 0}).hour; };
  if (!quiet_at(start, end, hour_at(now_ms))) return now_ms;
  // Every zone's offset is a whole number of quarter hours, so walking quarter hours of UTC lands on
  // the zone's own hour marks: the first one outside the quiet hours is where they end.
  constexpr std::int64_t kQuarter = std::int64_t{15} * 60'000;
  std::int64_t t = now_ms - now_ms % kQuarter;
  for (int step = 1; step <= 26 * 4; ++step) {
    t += kQuarter;
    if (!quiet_at(start, end, hour_at(t))) return t;
  }
  return now_ms;
}

}  // namespace umbra::alerts
