#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "semver.hpp"

namespace umbra::update {

// Which build this is, as the feed names it.
struct Platform {
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string key() const { return target + "-" + arch; }
};

// One offered package, read from the feed's answer. The version here is the feed's
// claim only; the package's signed trusted comment must agree before it is used.
struct Offer {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pubDate;
  std::string url;
  std::string signature;
};

// Replaces {{current_version}}, {{target}} and {{arch}} in the endpoint.
std::string expandEndpoint(std::string_view endpoint, std::string_view currentVersion, const Platform& platform);

// Reads a 200 answer of the feed. No value: the offered version is not newer than `running`.
Result<std::optional<Offer>> parseManifest(std::string_view body, const SemVer& running, const Platform& platform);

}  // namespace umbra::update
