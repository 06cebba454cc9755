#pragma once
// Great-circle distance for the board's miles.

#include <cmath>
#include <numbers>

namespace umbra::geo {

constexpr double kEarthRadiusMiles = 3958.7613;

// Haversine distance in statute miles between two points in decimal degrees.
inline double miles_between(double lat1, double lon1, double lat2, double lon2) {
  constexpr double rad = std::numbers::pi / 180.0;
  double dlat = (lat2 - lat1) * rad;
  double dlon = (lon2 - lon1) * rad;
  double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * kEarthRadiusMiles * std::asin(std::min(1.0, std::sqrt(a)));
}

// Distances go out with one decimal place.
inline double round_tenth(double miles) { return std::round(miles * 10.0) / 10.0; }

}  // namespace umbra::geo
