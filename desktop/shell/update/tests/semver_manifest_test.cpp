/*
 * Checks the text handling that an update decision rests on, without network or files: parsing and
 * ordering versions, filling in the endpoint address, reading the feed's manifest, and taking the
 * signed version out of a trusted comment. The manifest table parses each body against a running
 * version of 0.2.2 and the default platform. Each case ends in one of three ways: an update, no
 * update, or an error.
 */
#include <gtest/gtest.h>

#include "manifest.hpp"
#include "semver.hpp"
#include "updater.hpp"

namespace umbra::update {
namespace {

TEST(SemVer, ParsesOnlyStrictVersions) {
  // "1.0.0-0.3.7" passes because a lone 0 is not a leading zero, and "1.0.0-x-y-z.--" because
  // hyphens may stand anywhere in an identifier.
  for (const char* good : {"0.2.2", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0+build.5",
                           "1.0.0-rc.1+build.1", "1.0.0-x-y-z.--"}) {
    EXPECT_TRUE(SemVer::parse(good).has_value()) << good;
  }
  // Among these are leading zeros, also in a numeric pre-release part ("1.2.3-01"), empty
  // identifiers ("1.2.3-a..b", "1.2.3+"), blanks at either end, and a major number of twenty
  // nines, which does not fit in 64 bits.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3-a..b", "1.2.3+",
        "1.2.3 ", " 1.2.3", "1.2.-3", "1.2.3-a_b", "99999999999999999999.0.0", "a.b.c"}) {
    EXPECT_FALSE(SemVer::parse(bad).has_value()) << bad;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each is lower than the next (the order of the semantic versioning rules).
  const std::vector<const char*> ascending = {
      "0.2.2",      "0.2.3-alpha", "0.2.3-alpha.1", "0.2.3-alpha.beta", "0.2.3-beta", "0.2.3-beta.2", "0.2.3-beta.11",
      "0.2.3-rc.1", "0.2.3",       "0.2.10",        "0.10.0",           "1.0.0",      "2.0.0",        "10.0.0"};
  // Comparing neighbours is enough, as the order carries over from pair to pair. Two pairs catch a
  // comparison by text: beta.2 before beta.11, and 0.2.3 before 0.2.10, would both come out
  // reversed.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = *SemVer::parse(ascending[i]);
    const auto b = *SemVer::parse(ascending[i + 1]);
    EXPECT_TRUE(a < b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(b > a) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata takes no part in precedence, so versions that differ only after the plus sign
  // are equal.
  EXPECT_TRUE(*SemVer::parse("1.2.3+a") == *SemVer::parse("1.2.3+b"));
}

TEST(Endpoint, FillsEveryPlaceholder) {
  EXPECT_EQ(expandEndpoint("https://h/api/updates/windows?version={{current_version}}&target={{target}}&arch={{arch}}",
                           "0.2.2", Platform{}),
            "https://h/api/updates/windows?version=0.2.2&target=linux&arch=x86_64");
  // A placeholder that occurs twice is filled in both times, and an address need not use all of
  // them.
  EXPECT_EQ(expandEndpoint("https://h/{{arch}}/{{arch}}", "1.0.0", Platform{}), "https://h/x86_64/x86_64");
}

struct ManifestCase {
  const char* name;
  const char* body;
  const char* url;  // expected package url; "" = no update; nullptr = error
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestTable, ReadsTheAnswer) {
  const auto& c = GetParam();
  const auto result = parseManifest(c.body, *SemVer::parse("0.2.2"), Platform{});
  if (c.url == nullptr) {
    EXPECT_FALSE(result.ok());
    return;
  }
  ASSERT_TRUE(result.ok()) << result.error().message;
  // "No update" is a successful result that holds nothing, which keeps it apart from a failure to
  // read the answer.
  if (std::string(c.url).empty()) {
    EXPECT_FALSE(result->has_value());
    return;
  }
  ASSERT_TRUE(result->has_value());
  // The first dereference opens the result, the second the optional inside it.
  EXPECT_EQ((*result)->url, c.url);
  EXPECT_EQ((*result)->signature, "SIG");
}

// The key under "platforms" is target and architecture joined by a hyphen, here linux-x86_64. Its
// entry goes before the top-level url; entries for other platforms are passed over, so the top
// level serves if present, and without it the answer is an error. "prerelease_of_running" offers
// 0.2.2-rc.1, which sorts below 0.2.2 and so is no update. Case names become test names, which
// allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, ManifestTable,
    ::testing::Values(
        ManifestCase{"top_level", R"({"version":"0.2.3","url":"https://a/p","signature":"SIG"})", "https://a/p"},
        ManifestCase{"platforms",
                     R"({"version":"0.2.3","platforms":{"linux-x86_64":{"url":"https://b/p","signature":"SIG"}}})",
                     "https://b/p"},
        ManifestCase{
            "platform_entry_wins",
            R"({"version":"0.2.3","url":"https://a/p","signature":"SIG","platforms":{"linux-x86_64":{"url":"https://b/p","signature":"SIG"}}})",
            "https://b/p"},
        ManifestCase{
            "other_platform_falls_back_to_top",
            R"({"version":"0.2.3","url":"https://a/p","signature":"SIG","platforms":{"windows-x86_64":{"url":"https://w","signature":"W"}}})",
            "https://a/p"},
        ManifestCase{"only_other_platforms",
                     R"({"version":"0.2.3","platforms":{"windows-x86_64":{"url":"https://w","signature":"W"}}})",
                     nullptr},
        ManifestCase{
            "with_notes_and_date",
            R"({"version":"0.2.3","notes":"n","pub_date":"2026-01-01T00:00:00Z","url":"https://a/p","signature":"SIG"})",
            "https://a/p"},
        ManifestCase{"same_version", R"({"version":"0.2.2","url":"https://a/p","signature":"SIG"})", ""},
        ManifestCase{"older_version", R"({"version":"0.1.9","url":"https://a/p","signature":"SIG"})", ""},
        ManifestCase{"prerelease_of_running", R"({"version":"0.2.2-rc.1","url":"https://a/p","signature":"SIG"})", ""},
        ManifestCase{"malformed_json", R"({"version":"0.2.3",)", nullptr},
        ManifestCase{"not_an_object", R"(["0.2.3"])", nullptr},
        ManifestCase{"no_version", R"({"url":"https://a/p","signature":"SIG"})", nullptr},
        ManifestCase{"version_not_text", R"({"version":3,"url":"https://a/p","signature":"SIG"})", nullptr},
        ManifestCase{"version_not_semver", R"({"version":"v0.2.3","url":"https://a/p","signature":"SIG"})", nullptr},
        ManifestCase{"no_url", R"({"version":"0.2.3","signature":"SIG"})", nullptr},
        ManifestCase{"empty_signature", R"({"version":"0.2.3","url":"https://a/p","signature":""})", nullptr},
        ManifestCase{"notes_not_text", R"({"version":"0.2.3","notes":5,"url":"https://a/p","signature":"SIG"})",
                     nullptr},
        ManifestCase{"platforms_not_object",
                     R"({"version":"0.2.3","platforms":[],"url":"https://a/p","signature":"SIG"})", nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SignedVersion, TakesExactlyOneVersionWord) {
  EXPECT_EQ(signedVersion("version:0.2.3 file:x.tar.gz"), "0.2.3");
  EXPECT_EQ(signedVersion("timestamp:1 version:1.0.0"), "1.0.0");
  EXPECT_EQ(signedVersion("timestamp:1 file:x"), std::nullopt);
  // Two version words are refused even though the first alone would do, so there is no question of
  // which one counts.
  EXPECT_EQ(signedVersion("version:0.2.3 version:0.2.4"), std::nullopt);
  // The prefix has to start a word: finding "version:" somewhere inside one is not enough.
  EXPECT_EQ(signedVersion("myversion:0.2.3"), std::nullopt);
}

}  // namespace
}  // namespace umbra::update
