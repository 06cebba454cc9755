#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbra::update {

// A semantic version (major.minor.patch, optional pre-release, build metadata ignored
// for ordering). Parsing is strict: no leading zeros, no "v" prefix, no missing parts.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;

  static std::optional<SemVer> parse(std::string_view text);
  std::string text() const;
};

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
inline bool operator==(const SemVer& a, const SemVer& b) { return std::is_eq(a <=> b); }

}  // namespace umbra::update
