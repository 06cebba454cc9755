#pragma once
// What the window does with a navigation, so that the main frame never leaves the local origin.
//
// A window has no address bar, no back button and no reload, so a page that replaced the client
// (a dropped file, a form post, a script or meta-refresh navigation to another origin) would
// leave the user nothing but Quit. Every navigation is decided here:
//   * the local origins (the asset map's origin; in development the development server) load;
//   * frames may load from the origins the security policy admits to frames (frame-src); a main
//     frame that tries to load from one of them is stopped when its response arrives;
//   * about:, blob: and data: documents load in frames only (a top-level one is stopped by its
//     response);
//   * a link the user clicked that is handed to the operating system by the guard's rules (web,
//     mail, telephone) goes there;
//   * everything else (file:, other schemes, script or refresh navigations) is refused.

#include <string>
#include <string_view>
#include <vector>

namespace umbra::shell {

struct NavigationRules {
  /// Origins the main frame may show (scheme://host[:port]).
  std::vector<std::string> localOrigins;
  /// Further origins that framed pages may come from.
  std::vector<std::string> frameOrigins;
};

enum class NavigationVerdict { Load, HandToSystem, Refuse };

/// The decision for a navigation request of any frame. `userClickedLink`: the navigation is a
/// link the user clicked (not a script, a form or a refresh).
NavigationVerdict decideNavigation(const NavigationRules& rules, std::string_view uri, bool userClickedLink);

/// Whether a main frame's document from `uri` may be shown (checked when its response arrives).
bool mainFrameMayShow(const NavigationRules& rules, std::string_view uri);

}  // namespace umbra::shell
