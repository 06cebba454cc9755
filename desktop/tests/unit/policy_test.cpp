/*
 * Checks how the desktop shell turns a settings file into the text of its Content-Security-Policy,
 * and how it builds its user agent. Settings pass through policySourcesFromSettings, which gives
 * either the sources or an error text, and buildPolicy joins those sources with the script hashes.
 * The two built policies are compared whole, so a change in directive order, spacing or the
 * settings files fails a test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config.h"
#include "shell/policy.h"
#include "shell/user_agent.h"

using namespace umbra::shell;
using umbra::host::policySourcesFromSettings;

namespace {

// Reads a settings file whole from the source tree. A file that cannot be opened gives an empty
// string here, so callers assert that parsing succeeded before they take the value.
std::string settingsFile(const std::string& name) {
  std::ifstream in(std::string(UMBRA_SOURCE_DIR) + "/config/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(Policy, ProductionSettingsGiveTheThirteenDirectives) {
  auto sources = policySourcesFromSettings(settingsFile("production.json"));
  ASSERT_TRUE(sources.ok()) << sources.error();
  EXPECT_EQ(buildPolicy(sources.value(), {"'sha256-AAAA'", "'sha256-BBBB'"}),
            "default-src 'self'; "
            "script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https://*.photos.umbravazovodo.com; "
            "font-src 'self'; "
            "connect-src 'self' https://api.umbravazovodo.com "
            "https://*.photos.umbravazovodo.com https://tiles.openfreemap.org; "
            "worker-src 'self' blob:; "
            "child-src blob:; "
            "frame-src https://api.umbravazovodo.com; "
            "object-src 'none'; "
            "base-uri 'self'; "
            "form-action 'none'; "
            "frame-ancestors 'none'");
}

// Loopback hosts keep plain http and their port, where the production photo store becomes an https
// wildcard. With no hashes passed in, script-src is 'self' alone.
TEST(Policy, LocalSettingsAdmitTheLoopbackServiceAndItsPhotoStore) {
  auto sources = policySourcesFromSettings(settingsFile("local.json"));
  ASSERT_TRUE(sources.ok()) << sources.error();
  EXPECT_EQ(buildPolicy(sources.value(), {}),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: http://127.0.0.1:8788; font-src 'self'; "
            "connect-src 'self' http://127.0.0.1:8787 http://127.0.0.1:8788; worker-src 'self' blob:; child-src blob:; "
            "frame-src http://127.0.0.1:8787; object-src 'none'; base-uri 'self'; form-action 'none'; "
            "frame-ancestors 'none'");
}

TEST(Policy, PhotoStoreRule) {
  EXPECT_EQ(photoSourceFor("photos.example.com"), "https://*.photos.example.com");
  EXPECT_EQ(photoSourceFor("127.0.0.1:8787"), "http://127.0.0.1:8787");
  EXPECT_EQ(photoSourceFor("localhost:9000"), "http://localhost:9000");
}

// The hash covers the exact script text, and the result carries its own single quotes, the form in
// which the first test hands hashes to buildPolicy.
TEST(Policy, ScriptHashIsTheBase64OfSha256) {
  // The example of the CSP specification.
  EXPECT_EQ(scriptHashSource("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

TEST(Policy, BadSettingsAreNamed) {
  // Each case pairs a settings text with words the error must contain. The photoStoreHost with a
  // semicolon must be refused because in a policy the semicolon would end the directive, and
  // script-src * would then stand as a new one.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"[]", "not a JSON object"},
      {"{", "not a JSON object"},
      {R"({"apiBaseUrl":"https://a/api","photoStoreHost":"p","tileBaseUrl":"https://t"})", "siteOrigin"},
      {R"({"siteOrigin":"ftp://s","apiBaseUrl":"https://a/api","photoStoreHost":"p","tileBaseUrl":"https://t"})",
       "siteOrigin"},
      {R"({"siteOrigin":"https://s","apiBaseUrl":"/api","photoStoreHost":"p","tileBaseUrl":"https://t"})",
       "apiBaseUrl"},
      {R"({"siteOrigin":"https://s","apiBaseUrl":"https://a","photoStoreHost":"p; script-src *","tileBaseUrl":"https://t"})",
       "photoStoreHost"},
      {R"({"siteOrigin":"https://s","apiBaseUrl":"https://a","photoStoreHost":7,"tileBaseUrl":"https://t"})",
       "photoStoreHost"},
      {R"({"siteOrigin":"https://u@s","apiBaseUrl":"https://a","photoStoreHost":"p","tileBaseUrl":"https://t"})",
       "siteOrigin"},
  };
  for (const auto& [json, named] : cases) {
    auto result = policySourcesFromSettings(json);
    ASSERT_FALSE(result.ok()) << json;
    EXPECT_NE(result.error().find(named), std::string::npos) << result.error();
  }
}

// An origin is scheme, host and port: from the loopback URL the path and query go while 8787
// stays. A URL without a host, or with the javascript: scheme, gives an error.
TEST(Policy, OriginOfUrls) {
  EXPECT_EQ(originOf("https://api.example.com/api/v1").value(), "https://api.example.com");
  EXPECT_EQ(originOf("http://127.0.0.1:8787/tiles?x=1").value(), "http://127.0.0.1:8787");
  EXPECT_EQ(originOf("https://tiles.example.com").value(), "https://tiles.example.com");
  EXPECT_FALSE(originOf("https://").ok());
  EXPECT_FALSE(originOf("javascript:alert(1)").ok());
}

TEST(UserAgent, EndsWithTheProgramTokenAndVersion) {
  EXPECT_EQ(userAgentFor("UmbraDeveriviDesktop", "0.2.2"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/130.0.0.0 Safari/537.36 UmbraDeveriviDesktop/0.2.2");
  // The leading space checks that the token stands as a word of its own.
  EXPECT_TRUE(userAgentFor("UmbraDeveriviDesktop", "0.3.0").ends_with(" UmbraDeveriviDesktop/0.3.0"));
}
