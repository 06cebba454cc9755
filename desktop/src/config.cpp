/*
 * Turns the embedded settings text into checked host settings and supplies the fixed identity and
 * main window description. parseHostSettings first runs policySourcesFromSettings, which checks
 * the four address keys, then parses the same text again for the raw values and update settings.
 * Errors travel back as results naming the key at fault.
 */
#include "config.h"

#include <nlohmann/json.hpp>

#include "settings_json.h"
#include "shell/policy.h"
#include "shell/user_agent.h"

namespace umbra::host {

std::string_view embeddedSettingsJson() { return generated::kSettingsJson; }

namespace {

shell::Result<std::string> stringSetting(const nlohmann::json& settings, const char* key) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_string() || it->get<std::string>().empty()) {
    return shell::Error{std::string("settings: \"") + key + "\" is missing or not a text"};
  }
  return it->get<std::string>();
}

// Reduces a URL setting to its origin for the policy; a failure from originOf gets the key's name
// put in front.
shell::Result<std::string> originSetting(const nlohmann::json& settings, const char* key) {
  shell::Result<std::string> value = stringSetting(settings, key);
  if (!value) return value;
  shell::Result<std::string> origin = shell::originOf(value.value());
  if (!origin) return shell::Error{std::string("settings: \"") + key + "\": " + origin.error()};
  return origin;
}

}  // namespace

shell::Result<shell::PolicySources> policySourcesFromSettings(std::string_view settingsJson) {
  nlohmann::json settings = nlohmann::json::parse(settingsJson, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return shell::Error{"settings: not a JSON object"};
  shell::Result<std::string> site = originSetting(settings, "siteOrigin");
  shell::Result<std::string> api = originSetting(settings, "apiBaseUrl");
  shell::Result<std::string> photo = stringSetting(settings, "photoStoreHost");
  shell::Result<std::string> tiles = originSetting(settings, "tileBaseUrl");
  // All four settings are read before this check, and the first failure in this order is the one
  // reported.
  for (const shell::Result<std::string>* r : {&site, &api, &photo, &tiles}) {
    if (!*r) return shell::Error{r->error()};
  }
  if (photo.value().find_first_of("/ \t;,'\"") != std::string::npos) {
    return shell::Error{"settings: \"photoStoreHost\" must be a host name, optionally with a port"};
  }
  return shell::PolicySources{site.value(), api.value(), shell::photoSourceFor(photo.value()), tiles.value(), {}};
}

shell::Result<HostSettings> parseHostSettings(std::string_view json) {
  shell::Result<shell::PolicySources> policy = policySourcesFromSettings(json);
  if (!policy) return shell::Error{policy.error()};
  nlohmann::json settings = nlohmann::json::parse(json, nullptr, false);
  HostSettings host;
  host.policy = policy.value();
  // Indexing and get rely on the policy step above having proved both keys to be non-empty texts;
  // otherwise get would throw on a null. The raw texts are kept here, while the policy holds their
  // origins.
  host.siteOrigin = settings["siteOrigin"].get<std::string>();
  host.apiBaseUrl = settings["apiBaseUrl"].get<std::string>();
  auto endpoint = settings.find("updateEndpoint");
  // originOf serves only as a check; the full endpoint is stored, since its path and placeholders
  // are still needed.
  if (endpoint == settings.end() || !endpoint->is_string() || !shell::originOf(endpoint->get<std::string>())) {
    return shell::Error{"settings: \"updateEndpoint\" is missing or not an http(s) URL"};
  }
  host.update.endpoint = endpoint->get<std::string>();
  // An absent key is accepted and leaves publicKey empty; a value of another type is an error.
  auto key = settings.find("updatePublicKey");
  if (key != settings.end() && !key->is_string()) return shell::Error{"settings: \"updatePublicKey\" is not a text"};
  if (key != settings.end()) host.update.publicKey = key->get<std::string>();
  return host;
}

const HostSettings& hostSettings() {
  // Parsed on first use, and later calls share the result. A parse failure gives default settings
  // without a message; makeContext parses the same text itself and reports the error.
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
  // The page-load hook, the tray code and the permission set all look for this same label, so they
  // must change together.
  window.label = "main";
  window.title = std::string(kProductName);
  window.initialSize = {1200, 820};
  window.minimumSize = {940, 600};
  window.userAgent = shell::userAgentFor(kUserAgentToken, kVersion);
  // makeContext refuses to start outside development mode unless the embedded client contains this
  // path.
  window.startPath = "/index.html";
  return window;
}

}  // namespace umbra::host
