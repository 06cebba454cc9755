#pragma once
// The application context: everything the shell needs to build the program, fixed before the
// event loop runs. The program builds it on a start-up thread with an 8 MiB stack (shell.h).

#include <optional>
#include <string>

#include "asset_map.h"
#include "permissions.h"
#include "policy.h"
#include "window.h"

namespace umbra::shell {

/// A position on the earth: degrees, and accuracy in metres.
struct GeoPosition {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;
};

struct Identity {
  std::string productName;  // also the window title and the tray tooltip
  std::string version;
  std::string identifier;  // names the per-user data and settings folders and the bus name
  std::string description;
};

struct WindowConfig {
  std::string label = "main";
  std::string title;
  Size initialSize{1200, 820};
  Size minimumSize{940, 600};
  std::string userAgent;
  std::string startPath = "/index.html";
};

struct Context {
  Identity identity;
  WindowConfig window;
  /// The local origin is <scheme>://<host>; its pages are answered from `assets`.
  std::string scheme = "umbra";
  std::string host = "localhost";
  AssetMap assets;
  /// The icon set by file name ("32x32.png", "128x128.png"); the largest PNG is the default
  /// window icon.
  AssetMap icons;
  PolicySources policy;
  /// Scripts the program evaluates in the page itself (the guard script): hashed into script-src.
  std::vector<std::string> evaluatedScripts;
  PermissionSet permissions;
  /// Development: load this address (the client's development server) instead of the map.
  std::optional<std::string> developmentUrl;
  /// The page process's memory limit for the engine's memory-pressure relief, in MB; 0 keeps
  /// the engine's default (a share of the machine's memory).
  unsigned webProcessMemoryLimitMB = 0;
  /// Composite pages with the GPU (hardware-acceleration policy ALWAYS) instead of NEVER.
  bool acceleratedCompositing = false;
  /// Where the page's position watch gets positions: the system's location service unless
  /// `fixed` (tests): then `fixedPosition`, or a failure when it is empty.
  bool fixedPositionSource = false;
  std::optional<GeoPosition> fixedPosition;
  /// Diagnostics: the page's console messages are written to standard output.
  bool consoleToStdout = false;

  std::string localOrigin() const { return scheme + "://" + host; }
};

}  // namespace umbra::shell
