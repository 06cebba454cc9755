// The facilities this program builds beyond the shell's core ones, configured from the
// settings the build was made against.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "extensions.h"
#include "shell/notify.h"
#include "shell/opener.h"
#include "shell/secrets.h"
#include "shell/updater_facility.h"

namespace umbra::host {

std::unique_ptr<shell::Facility> makeUpdaterFacility(const HostSettings& settings) {
  update::UpdaterSettings updater;
  updater.endpoint = settings.update.endpoint;
  updater.publicKey = settings.update.publicKey;  // empty: every check answers "updates are off"
  updater.currentVersion = std::string(kVersion);
  // Packages are written to the program's cache folder while they download.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path cacheDir = cache != nullptr && *cache == '/'
                                             ? std::filesystem::path(cache)
                                             : std::filesystem::path(home != nullptr ? home : "/tmp") / ".cache";
  updater.stagingDir = cacheDir / std::string(kIdentifier) / "updates";
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto layout = shell::installLayoutOf(program);
    updater.installDir = layout.folder;
    updater.executable = layout.executable;
  }
  return std::make_unique<shell::UpdaterFacility>(std::move(updater));
}

std::unique_ptr<shell::Facility> makeNotificationFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::NotificationFacility>();
}

std::unique_ptr<shell::Facility> makeOpenerFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::OpenerFacility>();
}

std::unique_ptr<shell::Facility> makeSecretsFacility(const HostSettings& /*settings*/) {
  return std::make_unique<shell::SecretsFacility>("org.umbra.BearerToken", std::string(kIdentifier),
                                                  std::string(kProductName) + " sign-in");
}

}  // namespace umbra::host
