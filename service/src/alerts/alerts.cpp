#include "alerts/alerts.hpp"

#include <algorithm>
#include <regex>

namespace umbra::alerts {

double radius_miles(const std::optional<std::string>& text) {
  if (!text) return 100;
  static const std::regex number(R"(([0-9]{1,5}(\.[0-9]+)?)\s*(km|kilomet)?)", std::regex::icase);
  std::smatch m;
  if (!std::regex_search(*text, m, number)) return 100;
  double v = std::stod(m[1].str());
  if (m[3].matched) v *= 0.621371;
  return std::clamp(v, 1.0, 1000.0);
}

size_t page_length(const std::vector<std::string>& times, size_t wanted) {
  size_t n = std::min(times.size(), wanted);
  while (n > 0 && n < times.size() && times[n] == times[n - 1]) ++n;
  return n;
}

}  // namespace umbra::alerts
