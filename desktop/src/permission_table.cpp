// The permission set of window `main`: one grant for the local content. Core facilities answer
// their read-only queries; nothing may move, resize, show, hide or close the window; the open-URL
// facility takes only web, mail and telephone addresses; the process may relaunch, never exit;
// the window-state keeper's own operations are refused.

#include "config.h"

namespace umbra::host {

// Builds the rules in a local map, one entry per facility, then gives the map to the permission
// set of one window. The keys have to match facility names: "updater", "notification", "opener"
// and "secrets" are the strings the placeholder facilities are made with. `rules[...]` creates an
// entry on first use, so a mistyped key still compiles and leaves the intended facility without
// its rules. Assigning a list replaces it whole, so a second `granted =` for the same facility
// would drop the first.
shell::PermissionSet mainWindowPermissions() {
  std::map<std::string, shell::FacilityRules, std::less<>> rules;
  rules["app"].granted = {"name", "version", "identifier", "shellVersion", "bundleType"};
  rules["window"].granted = {"innerSize",   "outerSize",   "innerPosition", "outerPosition",  "scaleFactor",
                             "isMaximized", "isMinimized", "isVisible",     "isFocused",      "isFullscreen",
                             "isDecorated", "isResizable", "isMaximizable", "isMinimizable",  "isClosable",
                             "title",       "theme",       "label",         "toggleMaximize", "internalToggleDevtools"};
  // Names count per facility: "close" and "show" are refused here, while `mapView` is granted its
  // own "close" and `notification` its own "show". Moving a name between entries therefore changes
  // what it permits.
  rules["window"].refused = {"close",
                             "destroy",
                             "hide",
                             "show",
                             "minimize",
                             "unminimize",
                             "maximize",
                             "unmaximize",
                             "setPosition",
                             "setSize",
                             "setMinSize",
                             "setMaxSize",
                             "center",
                             "setFocus",
                             "setTitle",
                             "setFullscreen",
                             "setDecorations",
                             "setAlwaysOnTop",
                             "setAlwaysOnBottom",
                             "setResizable",
                             "setSkipTaskbar",
                             "setIcon",
                             "setContentProtected",
                             "startDragging",
                             "requestUserAttention",
                             "setZoom",
                             "navigate",
                             "reload",
                             "openDevtools"};
  rules["notification"].granted = {"isPermissionGranted",
                                   "requestPermission",
                                   "permissionState",
                                   "notify",
                                   "show",
                                   "batch",
                                   "cancel",
                                   "cancelAll",
                                   "pending",
                                   "active",
                                   "removeActive",
                                   "removeAllActive",
                                   "createChannel",
                                   "removeChannel",
                                   "listChannels",
                                   "registerActionTypes",
                                   "registerListener"};
  rules["opener"].granted = {"openUrl"};
  rules["opener"].refused = {"openPath", "revealItemInDir"};
  rules["opener"].urlScopes["openUrl"] = {"http://*", "https://*", "mailto:*", "tel:*"};
  rules["process"].granted = {"relaunch"};
  rules["process"].refused = {"exit"};
  rules["updater"].granted = {"check", "download", "install", "downloadAndInstall"};
  rules["windowState"].refused = {"save", "restore"};
  rules["secrets"].granted = {"get", "set", "delete"};
  rules["mapView"].granted = {"open", "send", "next", "resize", "close"};
  // "main" is also the label that run.cpp compares and looks up, so the window can't be renamed
  // here alone. The map is moved out, so `rules` must not be read after this line.
  return shell::PermissionSet("main", std::move(rules));
}

}  // namespace umbra::host
