#pragma once
// The page's position watch (navigator.geolocation), shell-internal.
//
// Permission is granted to the local origin's pages only. Positions come from the system's
// location service (GeoClue over D-Bus, which the engine asks itself); without one the watch
// fails and the page says so. A fixed source (tests) answers every watch with one position, or
// with a failure.

#include <optional>
#include <string>
#include <vector>

#include "compat.h"
#include "context.h"

namespace umbra::shell {

/// Where positions come from: the system, or (`fixed`) one answer: `position`, or a failure
/// when it is empty.
struct PositionSource {
  bool fixed = false;
  std::optional<GeoPosition> position;
};

class PositionKeeper {
 public:
  PositionKeeper(WebKitWebContext* context, WebKitWebView* view, std::vector<std::string> localOrigins,
                 PositionSource source);
  ~PositionKeeper();
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  static gboolean onPermission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);
  static gboolean onStart(WebKitGeolocationManager* manager, gpointer data);
  WebKitGeolocationManager* manager_;  // the context's
  WebKitWebView* view_;                // the window's
  std::vector<std::string> localOrigins_;
  PositionSource source_;
};

}  // namespace umbra::shell
