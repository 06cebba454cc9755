#pragma once
// Connects the bridge of one window to the facilities (shell-internal).

#include <functional>
#include <string>
#include <vector>

#include "compat.h"
#include "facility.h"
#include "permissions.h"

namespace umbra::shell {

struct BridgeEndpoint {
  std::string windowLabel;
  WebKitWebView* view = nullptr;
  /// Origins whose top-level pages may use the bridge (the local origin; in development also
  /// the development server).
  std::vector<std::string> allowedOrigins;
  const PermissionSet* permissions = nullptr;
  std::function<Facility*(std::string_view)> facility;
};

/// Registers the isolated-world handler and installs the page and relay scripts. `endpoint`
/// must outlive the content manager.
void connectBridge(WebKitUserContentManager* content, BridgeEndpoint* endpoint);
/// Disconnects what connectBridge connected.
void disconnectBridge(WebKitUserContentManager* content, BridgeEndpoint* endpoint);

/// The origin (scheme://host[:port]) of any URI, or "" when it has none.
std::string uriOrigin(const char* uri);

}  // namespace umbra::shell
