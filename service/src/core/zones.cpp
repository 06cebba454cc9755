/*
 * Tells whether a name is a time zone ICU knows, and what hour and minute a clock there shows at a
 * given instant. Both paths first turn the name into UTF-16, and the clock is read only for a
 * known zone, since ICU would otherwise fall back to GMT for a strange name.
 */
#include "zones.hpp"

#include <unicode/ucal.h>

#include <memory>
#include <vector>

namespace umbra::zones {

namespace {

// Zone names are ASCII; anything else is no zone.
std::optional<std::vector<UChar>> utf16(const std::string& name) {
  if (name.empty() || name.size() > 64) return std::nullopt;
  std::vector<UChar> out;
  out.reserve(name.size());
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7e) return std::nullopt;
    out.push_back(static_cast<UChar>(b));
  }
  return out;
}

struct CalendarClose {
  void operator()(UCalendar* cal) const { ucal_close(cal); }
};

}  // namespace

bool known(const std::string& name) {
  auto id = utf16(name);
  if (!id) return false;
  UChar canonical[128];
  UBool system = 0;
  UErrorCode status = U_ZERO_ERROR;
  ucal_getCanonicalTimeZoneID(id->data(), static_cast<int32_t>(id->size()), canonical, 128, &system, &status);
  // Success alone is not enough: ICU also normalises custom offsets such as GMT+5, which are not
  // system zones.
  return U_SUCCESS(status) && system != 0;
}

std::optional<WallClock> wall_clock(const std::string& zone, std::int64_t ms) {
  if (!known(zone)) return std::nullopt;
  auto id = utf16(zone);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCalendar, CalendarClose> cal(
      ucal_open(id->data(), static_cast<int32_t>(id->size()), "en_US", UCAL_GREGORIAN, &status));
  if (U_FAILURE(status) || !cal) return std::nullopt;
  ucal_setMillis(cal.get(), static_cast<UDate>(ms), &status);
  int hour = ucal_get(cal.get(), UCAL_HOUR_OF_DAY, &status);
  int minute = ucal_get(cal.get(), UCAL_MINUTE, &status);
  // ICU calls do nothing once the status has failed, so one check covers all three. With ms 0,
  // Asia/Kolkata gives 5:30.
  if (U_FAILURE(status)) return std::nullopt;
  return WallClock{hour, minute};
}

}  // namespace umbra::zones
