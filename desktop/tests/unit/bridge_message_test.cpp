/*
 * Tests the parser that turns a page's message into a facility, an operation and arguments, and
 * the text of the script that relays such messages. Fixed tables cover good and malformed
 * messages; a seeded random run then checks that whatever the parser accepts keeps the same rules.
 */
#include <gtest/gtest.h>

#include <random>

#include "shell/bridge.h"

using namespace umbra::shell;

TEST(BridgeMessage, WellFormedCalls) {
  auto call =
      parseBridgeMessage(std::string_view(R"({"facility":"opener","operation":"openUrl","args":{"url":"https://x"}})"));
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call.value().facility, "opener");
  EXPECT_EQ(call.value().operation, "openUrl");
  EXPECT_EQ(call.value().args["url"], "https://x");
  // Null arguments become an empty object, so facilities can look up keys without testing for null
  // first.
  auto bare = parseBridgeMessage(std::string_view(R"({"facility":"app","operation":"name","args":null})"));
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare.value().args.is_object() && bare.value().args.empty());
}

// Being valid JSON is not enough. Both names must be non-empty strings without spaces, NULs or
// path characters, and 65 letters are too many; args, when given a value other than null, must be
// an object. The last two rows exceed the byte limit and break UTF-8.
TEST(BridgeMessage, MalformedMessagesAreRefused) {
  const std::vector<std::string> cases{
      "",
      "null",
      "42",
      "\"app.name\"",
      "[]",
      "{",
      "{}",
      R"({"facility":"app"})",
      R"({"operation":"name"})",
      R"({"facility":"","operation":"name"})",
      R"({"facility":"app","operation":""})",
      R"({"facility":7,"operation":"name"})",
      R"({"facility":"app","operation":["name"]})",
      R"({"facility":"app name","operation":"name"})",
      R"({"facility":"app","operation":"na\u0000me"})",
      R"({"facility":"../app","operation":"name"})",
      R"({"facility":"app","operation":"name","args":[1]})",
      R"({"facility":"app","operation":"name","args":"x"})",
      R"({"facility":"app","operation":"name","args":3})",
      std::string(R"({"facility":")") + std::string(65, 'a') + R"(","operation":"name"})",
      std::string(kMaxBridgeMessageBytes + 1, ' '),
      "\xff\xfe{}",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(parseBridgeMessage(std::string_view(text)).ok()) << text.substr(0, 80);
  }
}

// Searches the script's source text and does not run it, so rewording a condition there, even its
// spacing, means changing this test too.
TEST(BridgeScripts, RelayAdmitsOnlyTheNamedOrigins) {
  std::string relay = bridgeRelayScript({"umbra://localhost"});
  EXPECT_NE(relay.find(R"(["umbra://localhost"])"), std::string::npos);
  EXPECT_NE(relay.find("event.source !== window"), std::string::npos);
  EXPECT_NE(relay.find("window.top !== window"), std::string::npos);
}

TEST(BridgeMessage, RandomMessagesAreParsedOrRefusedCleanly) {
  // Mostly whole JSON tokens, so that some rounds form real objects. Among them are awkward
  // values: a number too large for a double, a lone surrogate and a byte that is not UTF-8. An
  // exception from the parser would fail the test.
  const std::vector<std::string> pieces{
      "{",           "}",       "[",       "]",        "\"facility\"", "\"operation\"", "\"args\"",
      ":",           ",",       "\"app\"", "\"name\"", "null",         "1e999",         "-0",
      "\"\\u0000\"", "\"a b\"", "{}",      "true",     "\"\\ud800\"",  "\xff",          " "};
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = static_cast<int>(random() % 16); n > 0; --n) text += pieces[random() % pieces.size()];
    auto call = parseBridgeMessage(std::string_view(text));
    if (!call.ok()) continue;
    ASSERT_FALSE(call.value().facility.empty()) << text;
    ASSERT_FALSE(call.value().operation.empty()) << text;
    ASSERT_TRUE(call.value().args.is_object()) << text;
  }
}
