/*
 * Checks that the host settings parse, both the embedded ones and the JSON files in the source
 * tree, and that a bad update endpoint or key is refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config.h"
#include "shell/policy.h"

using namespace umbra::host;

TEST(HostSettings, TheEmbeddedSettingsParse) {
  auto settings = parseHostSettings(embeddedSettingsJson());
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_NE(settings.value().update.endpoint.find("{{current_version}}"), std::string::npos);
  // Takes the text after the last space of the user agent. The expected version is written out
  // here and must change together with the application's.
  EXPECT_EQ(mainWindowConfig().userAgent.substr(mainWindowConfig().userAgent.rfind(' ') + 1),
            "UmbraDeveriviDesktop/0.2.2");
}

TEST(HostSettings, UpdateEndpointMustBeAUrl) {
  // An unfinished object ending in a comma; each case below adds the update fields and the closing
  // brace, so only those fields differ.
  const std::string base =
      R"({"siteOrigin":"https://s","apiBaseUrl":"https://a/api/v1","photoStoreHost":"p","tileBaseUrl":"https://t",)";
  EXPECT_FALSE(parseHostSettings(base + R"("updateEndpoint":"not a url"})").ok());
  EXPECT_FALSE(parseHostSettings(base + R"("updateEndpoint":"https://s/u","updatePublicKey":5})").ok());
  auto ok = parseHostSettings(base + R"("updateEndpoint":"https://s/u","updatePublicKey":"RWQ"})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok.value().update.publicKey, "RWQ");
}

// The update feed lives on the service's API host in every settings file.
TEST(HostSettings, TheUpdateFeedIsOnTheApiHost) {
  for (const char* name : {"production.json", "local.json"}) {
    std::ifstream file(std::string(UMBRA_SOURCE_DIR) + "/config/" + name);
    std::stringstream text;
    text << file.rdbuf();
    const std::string json = text.str();
    auto settings = parseHostSettings(json);
    ASSERT_TRUE(settings.ok()) << name << ": " << settings.error();
    // Comparing origins leaves the paths free to differ but requires the same scheme, host and
    // port.
    EXPECT_EQ(umbra::shell::originOf(settings.value().update.endpoint).value(),
              umbra::shell::originOf(settings.value().apiBaseUrl).value())
        << name;
  }
}
