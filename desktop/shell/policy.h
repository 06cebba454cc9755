#pragma once
// The content-security policy served with the program's pages: thirteen directives in a fixed
// order, with the service's hosts taken from the settings file and the SHA-256 hashes of the
// scripts the shell itself injects added to script-src.

#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace umbra::shell {

/// The hosts the policy admits besides the local origin, as policy sources.
struct PolicySources {
  std::string siteOrigin;   // the service's web site, e.g. https://example.com
  std::string apiOrigin;    // origin of the API base URL
  std::string photoSource;  // https://*.<photo host>, or http://<host:port> for a local store
  std::string tileOrigin;   // origin of the vector-tile base address
  /// Further origins admitted to connect-src and frame-src (the desktop test rig's server).
  std::vector<std::string> extraOrigins;
};

/// The photo store rule: a host containing ':' is the exact origin http://<host>; any other host
/// is admitted with every subdomain over https (https://*.<host>).
std::string photoSourceFor(std::string_view host);

/// scheme://host[:port] of an absolute http(s) URL, or an error.
Result<std::string> originOf(std::string_view url);

/// 'sha256-<base64>' of a script's text, as script-src expects it.
std::string scriptHashSource(std::string_view script);

/// The policy string; duplicate sources within a directive are written once.
std::string buildPolicy(const PolicySources& sources, const std::vector<std::string>& scriptHashes);

}  // namespace umbra::shell
