// Extension points not built yet (see extensions.h). Each definition here is removed when its
// feature arrives in its own source file.

#include "extensions.h"

namespace umbra::host {

std::unique_ptr<shell::Facility> makeUpdaterFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::UnavailableFacility>("updater");
}

std::unique_ptr<shell::Facility> makeNotificationFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::UnavailableFacility>("notification");
}

std::unique_ptr<shell::Facility> makeOpenerFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::UnavailableFacility>("opener");
}

std::unique_ptr<shell::Facility> makeSecretsFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::UnavailableFacility>("secrets");
}

shell::Status setupExtensions(shell::Shell& /*shell*/) { return {}; }

void onWindowEvent(shell::Window& /*window*/, shell::WindowEvent& /*event*/) {}

std::string guardScript() { return {}; }

}  // namespace umbra::host
