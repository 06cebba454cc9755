// The program's desktop integration: the tray and its menu, close-to-tray, the poll timer
// that wakes the page's alert poller, and the guard script installed at document start.

#include <chrono>
#include <memory>

#include "extensions.h"
#include "shell/native.h"
#include "shell/shell.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace umbra::host {
namespace {

constexpr const char* kMainWindow = "main";

// Lives from the setup step to the end of the process.
std::unique_ptr<shell::Tray>& tray() {
  static std::unique_ptr<shell::Tray> instance;
  return instance;
}

void onTrayItem(shell::Shell& shell, const std::string& id) {
  if (id == "open") {
    if (auto* main = shell.window(kMainWindow)) main->bringForward();
  } else if (id == "quit") {
    shell.exit(0);
  }
}

// The alert poller in the page runs on timers; a hidden window's timers would otherwise be
// slowed to about one a second, and the poll must go on while the program sits in the tray.
void keepTimersWhileHidden(shell::Window& main) {
  WebKitSettings* settings = webkit_web_view_get_settings(shell::nativeWebView(main));
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string id = webkit_feature_get_identifier(feature);
    if (id == "HiddenPageDOMTimerThrottling" || id == "DOMTimersThrottling") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// Wakes the page's alert poller on a timer of the event loop, which the shell removes when the
// loop ends, so nothing outlives the shell at exit. A missing window is skipped.
void startPoll(shell::Shell& shell, std::chrono::milliseconds interval) {
  shell.every(interval, [&shell] {
    if (auto* main = shell.window(kMainWindow)) main->evaluate(std::string(kPollSnippet));
  });
}

}  // namespace

shell::Status setupExtensions(shell::Shell& shell, const IntegrationOptions& options) {
  shell::TraySpec spec;
  spec.tooltip = shell.context().identity.productName;
  spec.items = {{"open", "Open " + shell.context().identity.productName}, {"quit", "Quit"}};
  spec.onItem = [&shell](const std::string& id) { onTrayItem(shell, id); };
  auto built = shell::Tray::create(shell, std::move(spec));
  if (!built) return shell::Error{"the tray could not be built: " + built.error()};
  tray() = std::move(built.value());
  if (auto* main = shell.window(kMainWindow)) {
    keepTimersWhileHidden(*main);
    // Also at document start, so that no document is unguarded until its first load event.
    main->addUserScript(guardScript(), shell::ScriptWorld::Page);
  }
  startPoll(shell, options.pollInterval);
  return {};
}

void onWindowEvent(shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEventKind::CloseRequested) return;
  event.preventDefault();
  // Without a tray host there is no icon to come back from: the window goes to the task bar
  // instead, and the notice that points to the tray is not sent.
  if (!tray() || !tray()->shown()) {
    window.minimize();
    return;
  }
  window.hide();
  if (window.label() == kMainWindow) window.evaluate(std::string(kClosedToTraySnippet));
}

}  // namespace umbra::host
