#pragma once
// Times travel as ISO 8601 UTC text with milliseconds ("2026-05-01T14:03:09.120Z"), which sorts as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace umbra::clock {

// Milliseconds since 1970; always after the last cursor handed out.
std::int64_t now_ms();
// The current time as a cursor for "everything after this": any time `now_ms` gives from here on
// is strictly later, even within the same millisecond.
std::int64_t cursor_ms();
std::string iso(std::int64_t ms);
inline std::string now_iso() { return iso(now_ms()); }
// Reads an ISO 8601 instant with a zone ("Z" or "+hh:mm"); seconds and fractions optional.
std::optional<std::int64_t> parse_iso(std::string_view s);
// Reads a calendar date "YYYY-MM-DD"; gives midnight UTC of that day.
std::optional<std::int64_t> parse_date(std::string_view s);

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

}  // namespace umbra::clock
