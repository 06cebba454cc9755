#pragma once
// The program's configuration, fixed at build time: identity, window, the settings file the
// build was made against (config/<UMBRA_CONFIG>.json, embedded as text), and what follows from
// them (security policy sources, update settings).

#include <string>
#include <string_view>

#include "shell/context.h"
#include "shell/result.h"

namespace umbra::host {

inline constexpr std::string_view kProductName = "Umbra Vazovodo";
inline constexpr std::string_view kVersion = "0.2.2";
inline constexpr std::string_view kIdentifier = "zer.azozududazezu.vud";
inline constexpr std::string_view kDescription = "Umbra Vazovodo desktop shell";
inline constexpr std::string_view kUserAgentToken = "UmbraDeveriviDesktop";
inline constexpr std::string_view kDevelopmentUrl = "http://127.0.0.1:5173/";
/// The page process's memory limit for the engine's memory-pressure relief; 0 keeps the engine's
/// default. Limits of 256 and 128 MB left the idle tree's PSS where it was (bench/host,
/// UMBRA_BENCH_MEMORY_LIMITS), so the default stays.
inline constexpr unsigned kWebProcessMemoryLimitMB = 0;

/// Snippets the host evaluates in window `main` (fire-and-forget).
inline constexpr std::string_view kPollSnippet = "window.__umbraDesktopPoll && window.__umbraDesktopPoll()";
inline constexpr std::string_view kClosedToTraySnippet = "window.__umbraClosedToTray && window.__umbraClosedToTray()";

/// Update settings for the updater facility.
struct UpdateSettings {
  /// The endpoint with {{current_version}}, {{target}} and {{arch}} still in place.
  std::string endpoint;
  /// The minisign public key (base64 text); empty when the settings file has none.
  std::string publicKey;
};

/// Everything the program reads from the settings file.
struct HostSettings {
  shell::PolicySources policy;
  UpdateSettings update;
  std::string siteOrigin;
  std::string apiBaseUrl;
};

/// The settings file's JSON text the program was built against.
std::string_view embeddedSettingsJson();

/// The security policy's hosts from a settings file's JSON text (keys siteOrigin, apiBaseUrl,
/// photoStoreHost, tileBaseUrl); an error naming the key that is missing or not a URL.
shell::Result<shell::PolicySources> policySourcesFromSettings(std::string_view settingsJson);

/// The permission set of window `main`: what its page may call through the host bridge.
shell::PermissionSet mainWindowPermissions();

/// Parses a settings file's JSON text; an error names what is missing or malformed.
shell::Result<HostSettings> parseHostSettings(std::string_view json);

/// The settings this build was made against (parsed once; the build checks they parse).
const HostSettings& hostSettings();

shell::Identity programIdentity();
shell::WindowConfig mainWindowConfig();

}  // namespace umbra::host
