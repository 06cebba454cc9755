#pragma once
// A tray icon with a menu, through the desktop's StatusNotifier host (libayatana-appindicator),
// falling back to the XEmbed tray where there is no such host. Left and right clicks both open
// the menu; the icon has no click action of its own. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.h"
#include "shell.h"

namespace umbra::shell {

struct TrayItem {
  std::string id;  // handed to the menu callback
  std::string label;
};

struct TraySpec {
  std::string tooltip;
  std::vector<TrayItem> items;
  std::function<void(const std::string& id)> onItem;
};

class Tray {
 public:
  /// The icon is the program's default window icon; without one, building fails.
  static Result<std::unique_ptr<Tray>> create(Shell& shell, TraySpec spec);
  virtual ~Tray() = default;
  /// Whether a tray host is there to show the icon now (it can come and go while the program
  /// runs); without one the icon is nowhere on screen.
  virtual bool shown() const = 0;
};

}  // namespace umbra::shell
