/*
 * Parses semantic versions strictly and puts them in order. parse takes the text apart from the
 * back: build metadata is checked and dropped, then the pre-release is split off, and what remains
 * must be three numbers. The comparison relies on parse having refused leading zeros, so a SemVer
 * filled by hand must keep to that rule too.
 */
#include "semver.hpp"

#include <algorithm>
#include <charconv>

namespace umbra::update {
namespace {

bool allDigits(std::string_view s) {
  // Empty text needs its own test, as all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (!allDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // from_chars reports overflow, so 18446744073709551616, one above the 64-bit maximum, is refused
  // and does not wrap.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// With the flag set, as for pre-releases, "01" is refused; build metadata may hold it. "0a" passes
// either way, being no number.
bool identifier(std::string_view s, bool numericNeedsNoZero) {
  if (s.empty()) return false;
  const bool chars = std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
  if (!chars) return false;
  return !(numericNeedsNoZero && allDigits(s) && s.size() > 1 && s[0] == '0');
}

// Empty pieces are kept, so "1..2" gives three parts and the callers can refuse the empty one. The
// parts are views into `s`.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b) {
  const bool an = allDigits(a);
  const bool bn = allDigits(b);
  if (an && bn) {
    // Comparing lengths first avoids any conversion, so numbers too big for 64 bits still rank
    // rightly. "9" comes before "10", which plain text order would reverse.
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros: longer is larger
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters: 1.0.0-1 comes before 1.0.0-alpha.
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  if (text.empty() || text.size() > 256) return std::nullopt;
  // The plus is looked for before the dash because metadata may contain dashes: 1.0.0+a-b has no
  // pre-release.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier(part, false)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemVer v;
  // Only the first dash separates; 1.0.0-a-b has the single identifier "a-b".
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    for (auto part : split(text.substr(dash + 1), '.')) {
      if (!identifier(part, true)) return std::nullopt;
      v.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

// Metadata was not kept, so 1.2.3-rc.1+5 comes back as "1.2.3-rc.1".
std::string SemVer::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) out += (i == 0 ? "-" : ".") + prerelease[i];
  return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; std::is_neq(c)) return c;
  if (auto c = a.minor <=> b.minor; std::is_neq(c)) return c;
  if (auto c = a.patch <=> b.patch; std::is_neq(c)) return c;
  // A release ranks above any of its pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return b.prerelease.empty() ? (a.prerelease.empty() ? std::strong_ordering::equal : std::strong_ordering::less)
                                : std::strong_ordering::greater;
  }
  const auto n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compareIdentifiers(a.prerelease[i], b.prerelease[i]); std::is_neq(c)) return c;
  }
  // All shared identifiers are equal here, so the longer list ranks higher: alpha comes before
  // alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace umbra::update
