/*
 * Hands out millisecond times and converts them to and from ISO 8601 text in UTC. now_ms stamps
 * writes and cursor_ms marks how far a poll has read; two shared atomics keep later stamps after
 * an issued cursor, and cursors no earlier than issued stamps. That ordering needs callers to keep
 * the two calls from overlapping, as the alert list does with the write lock. The parsers return
 * nullopt for malformed text.
 */
#include "clock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace umbra::clock {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last.
  // 1970-01-01 is therefore computed in year 1969, on day 306 counted from 0 at 1 March.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The division gives the days before each month counted from March: 0, 31, 61, 92 and so on.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  // Checked before any character is read, so a short text fails instead of being overrun.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool valid_date(int y, int m, int d) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDays below.
  if (y < 1900 || y > 2999 || m < 1 || m > 12 || d < 1) return false;
  if (d > kDays[m - 1]) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return !(m == 2 && d == 29 && !leap);
}

std::atomic<std::int64_t> last_cursor{0};
// The latest stamp handed out; a stamp can run a millisecond ahead of the system clock.
std::atomic<std::int64_t> last_stamp{0};

// Raises the value and never lowers it. A failed exchange reloads `seen`, so the loop also ends
// when another thread has already stored something as high.
void raise(std::atomic<std::int64_t>& value, std::int64_t to) {
  std::int64_t seen = value.load();
  while (seen < to && !value.compare_exchange_weak(seen, to)) {
  }
}

std::int64_t system_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::int64_t now_ms() {
  const std::int64_t now = system_ms();
  const std::int64_t floor = last_cursor.load();
  // With the last cursor at 1000 and the system clock at 1000 or behind, the stamp is 1001, so a
  // poll continuing after 1000 still finds the write.
  const std::int64_t stamp = now > floor ? now : floor + 1;
  raise(last_stamp, stamp);
  return stamp;
}

std::int64_t cursor_ms() {
  // Never before a stamp already handed out (one may be ahead of the system clock), so the
  // cursor never splits a write from the poll that follows it.
  const std::int64_t cursor = std::max({system_ms(), last_stamp.load(), last_cursor.load()});
  raise(last_cursor, cursor);
  return cursor;
}

std::string iso(std::int64_t ms) {
  // Rounds down for times before 1970: -1 ms is day -1 with a rest of kDay - 1, the last
  // millisecond of 1969. Plain division would give day 0 and a negative rest.
  std::int64_t days = ms >= 0 ? ms / kDay : (ms - kDay + 1) / kDay;
  std::int64_t rest = ms - days * kDay;
  // civil_from_days
  std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of days_from_civil; 0 stands for March, so 10 and 11 are January and
  // February of the next year.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buf[64];
  // Fixed widths make text order match time order for years 0 to 9999, which lets SQL compare
  // these stamps as strings.
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(rest / kHour), static_cast<long long>(rest / kMinute % 60),
                static_cast<long long>(rest / 1000 % 60), static_cast<long long>(rest % 1000));
  return buf;
}

std::optional<std::int64_t> parse_date(std::string_view s) {
  int y = 0;
  int m = 0;
  int d = 0;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, m) || !digits(s, 8, 2, d)) return std::nullopt;
  if (!valid_date(y, m, d)) return std::nullopt;
  return days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) * kDay;
}

// Seconds and fraction are optional but the zone is not: "2024-05-01T10:30Z", at 17 characters, is
// the shortest accepted form.
std::optional<std::int64_t> parse_iso(std::string_view s) {
  if (s.size() < 17 || s.size() > 40 || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
  auto date = parse_date(s.substr(0, 10));
  int hh = 0;
  int mm = 0;
  int ss = 0;
  int frac = 0;
  if (!date || !digits(s, 11, 2, hh) || s[13] != ':' || !digits(s, 14, 2, mm)) return std::nullopt;
  size_t pos = 16;
  if (pos < s.size() && s[pos] == ':') {
    if (!digits(s, pos + 1, 2, ss)) return std::nullopt;
    pos += 3;
    if (pos < s.size() && s[pos] == '.') {
      size_t start = ++pos;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
      if (pos == start) return std::nullopt;
      // Keeps milliseconds only: ".5" is padded to 500, and ".1239" is cut to 123.
      std::string f(s.substr(start, std::min<size_t>(3, pos - start)));
      while (f.size() < 3) f += '0';
      frac = std::stoi(f);
    }
  }
  // Second 60 is let through for leap seconds and lands on the start of the next minute. Reaching
  // the end here means the zone is absent.
  if (hh > 23 || mm > 59 || ss > 60 || pos >= s.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    if (pos + 1 != s.size()) return std::nullopt;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh = 0;
    int om = 0;
    if (s.size() != pos + 6 || !digits(s, pos + 1, 2, oh) || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    // Subtracted below, since local time runs ahead of UTC for a plus sign: 10:30+02:00 is 08:30Z.
    offset = (oh * 60 + om) * kMinute * (s[pos] == '+' ? 1 : -1);
  } else {
    return std::nullopt;
  }
  return *date + hh * kHour + mm * kMinute + std::int64_t{ss} * 1000 + frac - offset;
}

}  // namespace umbra::clock
