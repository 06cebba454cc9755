/*
 * Sorts a navigation into load, hand to the system or refuse by comparing its origin and scheme
 * with the rules. decideNavigation is not told which frame asks, so it also lets through documents
 * meant for frames; mainFrameMayShow is the stricter check that keeps them out of the main frame.
 */
#include "navigation.h"

#include <algorithm>
#include <cctype>

#include "bridge_webkit.h"
#include "opener.h"

namespace umbra::shell {
namespace {

std::string schemeOf(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(uri.substr(0, colon));
  // Schemes are case-insensitive, so `ABOUT:blank` has to become `about` before it is compared.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

// An empty origin matches nothing, even if a list holds an empty entry.
bool among(const std::vector<std::string>& origins, const std::string& origin) {
  return !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
}

}  // namespace

NavigationVerdict decideNavigation(const NavigationRules& rules, std::string_view uri, bool userClickedLink) {
  const std::string text(uri);
  const std::string origin = uriOrigin(text.c_str());
  if (among(rules.localOrigins, origin) || among(rules.frameOrigins, origin)) return NavigationVerdict::Load;
  const std::string scheme = schemeOf(uri);
  if (scheme == "about" || scheme == "blob" || scheme == "data") return NavigationVerdict::Load;
  if (userClickedLink && urlForSystemHandler(uri)) return NavigationVerdict::HandToSystem;
  return NavigationVerdict::Refuse;
}

bool mainFrameMayShow(const NavigationRules& rules, std::string_view uri) {
  const std::string text(uri);
  return among(rules.localOrigins, uriOrigin(text.c_str()));
}

}  // namespace umbra::shell
