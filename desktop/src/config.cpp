#include "config.h"

#include <nlohmann/json.hpp>

#include "settings_json.h"
#include "shell/policy.h"
#include "shell/user_agent.h"

namespace umbra::host {

std::string_view embeddedSettingsJson() { return generated::kSettingsJson; }

shell::Result<HostSettings> parseHostSettings(std::string_view json) {
  shell::Result<shell::PolicySources> policy = shell::policySourcesFromSettings(json);
  if (!policy) return shell::Error{policy.error()};
  nlohmann::json settings = nlohmann::json::parse(json, nullptr, false);
  HostSettings host;
  host.policy = policy.value();
  host.siteOrigin = settings["siteOrigin"].get<std::string>();
  host.apiBaseUrl = settings["apiBaseUrl"].get<std::string>();
  auto endpoint = settings.find("updateEndpoint");
  if (endpoint == settings.end() || !endpoint->is_string() || !shell::originOf(endpoint->get<std::string>())) {
    return shell::Error{"settings: \"updateEndpoint\" is missing or not an http(s) URL"};
  }
  host.update.endpoint = endpoint->get<std::string>();
  auto key = settings.find("updatePublicKey");
  if (key != settings.end() && !key->is_string()) return shell::Error{"settings: \"updatePublicKey\" is not a text"};
  if (key != settings.end()) host.update.publicKey = key->get<std::string>();
  return host;
}

const HostSettings& hostSettings() {
  static const HostSettings settings = [] {
    shell::Result<HostSettings> parsed = parseHostSettings(embeddedSettingsJson());
    return parsed ? parsed.value() : HostSettings{};
  }();
  return settings;
}

shell::Identity programIdentity() {
  return {std::string(kProductName), std::string(kVersion), std::string(kIdentifier), std::string(kDescription)};
}

shell::WindowConfig mainWindowConfig() {
  shell::WindowConfig window;
  window.label = "main";
  window.title = std::string(kProductName);
  window.initialSize = {1200, 820};
  window.minimumSize = {940, 600};
  window.userAgent = shell::userAgentFor(kUserAgentToken, kVersion);
  window.startPath = "/index.html";
  return window;
}

}  // namespace umbra::host
