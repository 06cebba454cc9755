#pragma once
// Extension points of the program that its features fill. Each function is defined exactly
// once, in the feature's own source file (facilities.cpp, integration.cpp, the generated
// guard_script.cpp); a new one is added to desktop/CMakeLists.txt's umbra_host sources.
//
//  * make*Facility: the facility registered at its place in the run routine's order
//    (updater, process, notification, single-instance guard, window-state keeper, opener,
//    then app, window, secrets). A placeholder answers every admitted call "not available".
//  * setupExtensions: called by the setup hook on the main thread (tray, poll timer). An error
//    ends start-up with "error while running Umbra Vazovodo".
//  * onWindowEvent: called by the window-event hook (close-to-tray: preventDefault + hide).
//  * guardScript: the text the page-load hook evaluates in window `main` at every page-load
//    notification (commit and finish); empty until built. Its hash is added to script-src.

#include <chrono>
#include <memory>
#include <string>

#include "config.h"
#include "shell/facility.h"
#include "shell/hooks.h"
#include "shell/result.h"

namespace umbra::shell {
class Shell;
class Window;
}  // namespace umbra::shell

namespace umbra::host {

std::unique_ptr<shell::Facility> makeUpdaterFacility(const HostSettings& settings);
std::unique_ptr<shell::Facility> makeNotificationFacility(const HostSettings& settings);
std::unique_ptr<shell::Facility> makeOpenerFacility(const HostSettings& settings);
std::unique_ptr<shell::Facility> makeSecretsFacility(const HostSettings& settings);

struct IntegrationOptions {
  /// How often the page's alert poller is woken.
  std::chrono::milliseconds pollInterval{30000};
};

shell::Status setupExtensions(shell::Shell& shell, const IntegrationOptions& options);
void onWindowEvent(shell::Window& window, shell::WindowEvent& event);
std::string guardScript();

}  // namespace umbra::host
