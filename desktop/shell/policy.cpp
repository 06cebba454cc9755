/*
 * Turns host settings and script hashes into the text of a content-security policy. originOf,
 * photoSourceFor and scriptHashSource each produce single sources in policy syntax; buildPolicy
 * sorts such sources into directives and joins them. Nothing here checks the sources passed to
 * buildPolicy, so callers should prepare them with these helpers.
 */
#include "policy.h"

#include <array>
#include <algorithm>

#include <glib.h>
#include <nlohmann/json.hpp>

namespace umbra::shell {

Result<std::string> originOf(std::string_view url) {
  std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return Error{"not an absolute URL: " + std::string(url)};
  std::string_view scheme = url.substr(0, schemeEnd);
  if (scheme != "http" && scheme != "https") return Error{"not an http(s) URL: " + std::string(url)};
  std::string_view rest = url.substr(schemeEnd + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find_first_of("@ \t\r\n") != std::string_view::npos) {
    return Error{"no host in URL: " + std::string(url)};
  }
  return std::string(scheme) + "://" + std::string(authority);
}

std::string photoSourceFor(std::string_view host) {
  if (host.find(':') != std::string_view::npos) return "http://" + std::string(host);
  return "https://*." + std::string(host);
}

// The browser hashes the script's exact text, so the string passed here must be byte for byte what
// is injected; one changed space gives another hash and the script is blocked.
std::string scriptHashSource(std::string_view script) {
  std::array<guint8, 32> digest{};
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
  // encoding below uses.
  gsize length = digest.size();
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  gchar* encoded = g_base64_encode(digest.data(), length);
  std::string source = std::string("'sha256-") + encoded + "'";
  g_free(encoded);
  return source;
}

namespace {

std::string directive(std::string_view name, const std::vector<std::string>& sources) {
  std::string out(name);
  std::vector<std::string> seen;
  for (const std::string& source : sources) {
    // Unset hosts arrive as empty strings and are skipped. The first of several equal sources
    // keeps its place, so the output order is stable.
    if (source.empty() || std::find(seen.begin(), seen.end(), source) != seen.end()) continue;
    seen.push_back(source);
    out += ' ' + source;
  }
  return out;
}

}  // namespace

std::string buildPolicy(const PolicySources& s, const std::vector<std::string>& scriptHashes) {
  std::vector<std::string> connect{"'self'", s.siteOrigin, s.apiOrigin, s.photoSource, s.tileOrigin};
  connect.insert(connect.end(), s.extraOrigins.begin(), s.extraOrigins.end());
  // If all of these are empty, the directive is written as a bare "frame-src", which admits no
  // frame at all.
  std::vector<std::string> frames{s.siteOrigin, s.apiOrigin};
  frames.insert(frames.end(), s.extraOrigins.begin(), s.extraOrigins.end());
  // Inline scripts run only through a listed hash, since 'unsafe-inline' is granted to styles
  // alone.
  std::vector<std::string> scripts{"'self'"};
  scripts.insert(scripts.end(), scriptHashes.begin(), scriptHashes.end());
  const std::vector<std::string> directives{
      directive("default-src", {"'self'"}),
      directive("script-src", scripts),
      directive("style-src", {"'self'", "'unsafe-inline'"}),
      directive("img-src", {"'self'", "data:", "blob:", s.photoSource}),
      directive("font-src", {"'self'"}),
      directive("connect-src", connect),
      directive("worker-src", {"'self'", "blob:"}),
      directive("child-src", {"blob:"}),
      directive("frame-src", frames),
      directive("object-src", {"'none'"}),
      directive("base-uri", {"'self'"}),
      directive("form-action", {"'none'"}),
      directive("frame-ancestors", {"'none'"}),
  };
  std::string policy;
  for (const std::string& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d;
  }
  return policy;
}

}  // namespace umbra::shell
