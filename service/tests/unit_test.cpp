// The service's parts on their own: authenticator codes, passwords, distances, times, migrations.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <cmath>
#include <optional>
#include <vector>

#include "accounts.hpp"
#include "alerts.hpp"
#include "builds.hpp"
#include "clock.hpp"
#include "crypto.hpp"
#include "db.hpp"
#include "embedded.hpp"
#include "figures/figures.hpp"
#include "geo.hpp"
#include "seed.hpp"
#include "store.hpp"
#include "url.hpp"

namespace umbra {
namespace {

// A stream from popen has to be closed with pclose, which also waits for the child process.
// unique_ptr skips the deleter when popen gave null.
struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

// Runs oathtool for the secret at a given time and gives the code it prints.
std::string oathtool_code(const std::string& base32, std::int64_t unix_seconds) {
  // The leading @ makes oathtool read the number as seconds since 1970 instead of as a calendar
  // date.
  std::string cmd = "oathtool --totp --base32 --now '@" + std::to_string(unix_seconds) + "' " + base32;
  std::unique_ptr<FILE, PipeCloser> pipe(popen(cmd.c_str(), "r"));
  std::array<char, 64> buf{};
  // When the command can't be started or prints nothing, the result is an empty string.
  // MatchesOathtool then fails on the comparison instead of being skipped, so oathtool must be
  // installed where the tests run.
  if (!pipe || !fgets(buf.data(), buf.size(), pipe.get())) return {};
  std::string out(buf.data());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The parameter is the Unix time at which both sides compute their code.
class Totp : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(Totp, MatchesOathtool) {
  ASSERT_TRUE(crypto::init());
  for (const char* secret : {"JBFHX9CSUMMI2IFV", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"}) {
    auto key = crypto::base32_decode(secret);
    ASSERT_TRUE(key);
    EXPECT_EQ(crypto::totp_code(*key, GetParam()), oathtool_code(secret, GetParam())) << secret << " @" << GetParam();
  }
}
// RFC 6238's own test times, step edges, and a date past 2038.
INSTANTIATE_TEST_SUITE_P(Times, Totp,
                         ::testing::Values(59, 1111111109, 1111111111, 1234567890, 2000000000, 20000000000, 1700000000,
                                           1700000029, 1700000030, 0));

TEST(TotpMatch, AcceptsNeighbourStepsOnceAndRefusesOthers) {
  auto key = *crypto::base32_decode("JBFHX9CSUMMI2IFV");
  // This time lies five seconds into step 56666667, which runs from 1700000010 to 1700000039.
  // Shifting it by 30 seconds therefore lands in exactly the step before or after.
  const std::int64_t now = 1'700'000'015;
  auto step = now / 30;
  // A match returns the step the code belongs to, not just yes. Handing that step back as the last
  // argument is what makes a code work only once, as the check with step below shows.
  EXPECT_EQ(crypto::totp_match(key, crypto::totp_code(key, now), now, std::nullopt), step);
  EXPECT_EQ(crypto::totp_match(key, crypto::totp_code(key, now - 30), now, std::nullopt), step - 1);
  EXPECT_EQ(crypto::totp_match(key, crypto::totp_code(key, now + 30), now, std::nullopt), step + 1);
  // Ninety seconds back is three steps, beyond the one neighbour allowed on either side.
  EXPECT_FALSE(crypto::totp_match(key, crypto::totp_code(key, now - 90), now, std::nullopt));
  // A code already used (its step is not after the last one) is refused.
  EXPECT_FALSE(crypto::totp_match(key, crypto::totp_code(key, now), now, step));
  EXPECT_FALSE(crypto::totp_match(key, "12345", now, std::nullopt));
}

TEST(Base32, RoundTripsAndRefusesForeignLetters) {
  // Seven bytes are 56 bits, which is not a multiple of the five bits a letter holds, so the last
  // of the twelve letters is only partly used. The decoder must drop those spare bits and not
  // invent an eighth byte.
  std::vector<std::uint8_t> bytes{0, 1, 2, 250, 255, 17, 99};
  EXPECT_EQ(crypto::base32_decode(crypto::base32_encode(bytes)), bytes);
  EXPECT_EQ(crypto::base32_decode("jbswy3dpehpk3pxp"), crypto::base32_decode("JBFHX9CSUMMI2IFV"));
  // The base32 alphabet is A to Z and 2 to 7, so both the 1 and the exclamation mark are foreign.
  EXPECT_FALSE(crypto::base32_decode("JBSW1!"));
}

TEST(Url, EncodesAllButUnreservedCharactersAsUpperCaseHex) {
  EXPECT_EQ(url::encode("AZaz09-_.~"), "AZaz09-_.~");
  EXPECT_EQ(url::encode("Umbra Vazovodo:ops@demo.test"), "Umbra%20Vazovodo%3Aops%40demo.test");
  EXPECT_EQ(url::encode("image/png+x?a=1&b"), "image%2Fpng%2Bx%3Fa%3D1%26b");
  EXPECT_EQ(url::encode("\xC3\xA9%"), "%C3%A9%25") << "bytes of UTF-8 one by one, and the percent sign itself";
  EXPECT_EQ(url::encode(""), "");
}

TEST(Passwords, HashIsArgon2idAndVerifiesOnlyTheSamePassword) {
  ASSERT_TRUE(crypto::init());
  auto hash = crypto::hash_password("correct horse!");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(crypto::verify_password(*hash, "correct horse!"));
  EXPECT_FALSE(crypto::verify_password(*hash, "correct horse"));
  // A stored value that is no hash counts as a wrong password and doesn't raise an error.
  EXPECT_FALSE(crypto::verify_password("not a hash", "correct horse!"));
  EXPECT_NE(*crypto::hash_password("correct horse!"), *hash) << "each hash has its own salt";
}

TEST(Passwords, RuleNeedsTwelveCharactersAndASymbol) {
  struct Case {
    const char* password;
    bool ok;
  };
  // The cases separate the two rules: eight characters with symbols fail on length, thirteen
  // letters fail for want of a symbol, and a space doesn't count as one. "twelve-chars" has
  // exactly twelve characters, the lowest length accepted.
  for (auto c : {Case{"short-1!", false}, Case{"twelvecharsxx", false}, Case{"twelve chars x", false},
                 Case{"twelve-chars", true}, Case{"demo-password-1!", true}, Case{"ünïcødé-pässwörd", true}}) {
    EXPECT_EQ(accounts::password_problem(c.password).empty(), c.ok) << c.password;
  }
}

TEST(Tokens, AreRandomAndStoredOnlyAsHashes) {
  ASSERT_TRUE(crypto::init());
  auto a = crypto::random_token(), b = crypto::random_token();
  EXPECT_NE(a, b);
  // Thirty-two bytes are 256 bits, which take 43 characters at six bits each without padding.
  EXPECT_EQ(a.size(), 43u);
  // This is the published SHA-256 digest of "abc", so the check doesn't depend on the service's
  // own code.
  EXPECT_EQ(crypto::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Distance, GreatCircleMilesBetweenKnownAirports) {
  struct Case {
    double lat1, lon1, lat2, lon2, miles;
  };
  // KAPA–KDEN, KJFK–KLAX, one point to itself, and across the antimeridian.
  for (auto c :
       {Case{39.5701, -104.8490, 39.8617, -104.6730, 21.9}, Case{40.6398, -73.7789, 33.9425, -118.4081, 2475.0},
        Case{39.57, -104.85, 39.57, -104.85, 0.0}, Case{0, 179.5, 0, -179.5, 69.1}}) {
    // The allowance is one percent plus 0.2 miles: about 25 miles for the long route, while the
    // fixed part leaves room for rounding when the distance is zero. Across the antimeridian the
    // points are one degree apart, 69.1 miles; taking the longitudes as 359 degrees apart without
    // wrapping would miss by far.
    EXPECT_NEAR(geo::miles_between(c.lat1, c.lon1, c.lat2, c.lon2), c.miles, c.miles * 0.01 + 0.2);
  }
}

TEST(Radius, ReadsFreeTextAsMiles) {
  EXPECT_DOUBLE_EQ(alerts::radius_miles(std::string("100mi")), 100);
  EXPECT_DOUBLE_EQ(alerts::radius_miles(std::string("about 150 miles")), 150);
  EXPECT_NEAR(alerts::radius_miles(std::string("200 km")), 124.3, 0.1);
  // Text without a number falls back to 100 miles, the same as no text at all.
  EXPECT_DOUBLE_EQ(alerts::radius_miles(std::string("KAPA, KBJC")), 100);
  EXPECT_DOUBLE_EQ(alerts::radius_miles(std::nullopt), 100);
}

TEST(Clock, ParsesIsoInstantsAndRejectsNonsense) {
  EXPECT_EQ(clock::parse_iso("1970-01-01T00:00:00Z"), 0);
  // 16:03 at two hours ahead of UTC is 14:03 UTC, and ".12" means 120 milliseconds, not 12.
  // Reading the fraction as a whole number would break the equality.
  EXPECT_EQ(clock::parse_iso("2026-05-01T14:03:09.120Z"), clock::parse_iso("2026-05-01T16:03:09.12+02:00"));
  EXPECT_EQ(clock::iso(*clock::parse_iso("2024-02-29T23:59:59.999Z")), "2024-02-29T23:59:59.999Z");
  EXPECT_EQ(clock::parse_iso("2026-05-01T14:03Z"), clock::parse_iso("2026-05-01T14:03:00Z"));
  // Among these are a date with no time, a day that February lacks, an hour past 23, a time
  // without a zone and trailing text after a valid instant. A missing zone is refused instead of
  // being taken as UTC.
  for (const char* bad : {"", "2026-05-01", "2026-02-30T00:00:00Z", "2026-05-01T25:00:00Z", "2026-05-01T14:03:09",
                          "2026-05-01T14:03:09Zjunk", "'; DROP TABLE jobs; --"})
    EXPECT_FALSE(clock::parse_iso(bad)) << bad;
  EXPECT_FALSE(clock::parse_date("2023-02-29"));
  EXPECT_TRUE(clock::parse_date("2024-02-29"));
}

TEST(Version, ComparesNumerically) {
  EXPECT_TRUE(accounts::version_older("0.2.1", "0.2.2"));
  // As text "0.10.0" sorts before "0.9.0", so this fails if the parts are ever compared as
  // strings.
  EXPECT_TRUE(accounts::version_older("0.9.0", "0.10.0"));
  EXPECT_FALSE(accounts::version_older("0.2.2", "0.2.2"));
  // Versions with different numbers of parts can be compared; here the first part, 1 against 0,
  // already decides.
  EXPECT_FALSE(accounts::version_older("1.0", "0.9.9"));
}

TEST(Version, TheMinimumReadsLikeAVersionAndEveryBuildBelowItIsStale) {
  for (const auto* good : {"1", "0.2", "0.2.2", "10.20.300"}) EXPECT_TRUE(builds::readable(good)) << good;
  // The refusals cover empty parts, a prefix or suffix, a fourth part and a part of seven digits.
  for (const auto* bad : {"", ".", "0..2", "0.2.", "v0.2", "0.2.2.1", "0.2-beta", "1234567.0"})
    EXPECT_FALSE(builds::readable(bad)) << bad;
  const std::optional<std::string> minimum("0.2.3");
  EXPECT_TRUE(builds::stale("0.2.2", minimum));
  EXPECT_TRUE(builds::stale(std::nullopt, minimum)) << "a build that reports no version predates versions";
  EXPECT_FALSE(builds::stale("0.2.3", minimum));
  EXPECT_FALSE(builds::stale("0.10.0", minimum));
  EXPECT_FALSE(builds::stale("0.0.1", std::nullopt)) << "nothing is stale without a minimum";
  EXPECT_FALSE(builds::stale(std::nullopt, std::nullopt));
}

TEST(Figures, PercentagesAndChangesAreRoundedToOneDecimalAndNeverInfinite) {
  EXPECT_EQ(figures::percent(2, 3), 66.7);
  EXPECT_EQ(figures::percent(1, 3), 33.3);
  EXPECT_EQ(figures::percent(0, 5), 0.0);
  EXPECT_FALSE(figures::percent(3, 0)) << "nothing of nothing is no figure";
  struct Case {
    std::optional<double> now, before, change;
  };
  // Change is the difference over the earlier value: (12 - 10) / 10 gives 20.0, and (2 - 3) / 3
  // gives -33.3. An earlier value of zero or a missing side gives no figure. The two values just
  // beside 10 differ by a millionth of a percent and must round to plain zero.
  for (const auto& c : std::vector<Case>{{12, 10, 20.0},
                                         {8.8, 10, -12.0},
                                         {10.0000001, 10, 0.0},
                                         {9.9999999, 10, 0.0},
                                         {5, 0, std::nullopt},
                                         {std::nullopt, 10, std::nullopt},
                                         {10, std::nullopt, std::nullopt},
                                         {2, 3, -33.3}}) {
    auto got = figures::change(c.now, c.before);
    EXPECT_EQ(got, c.change) << c.now.value_or(-1) << " vs " << c.before.value_or(-1);
    // Negative zero equals zero in a comparison, so the check above can't notice it; only the sign
    // bit shows it. The 9.9999999 case is the one that would round to it from below.
    EXPECT_FALSE(got && *got == 0.0 && std::signbit(*got)) << "no negative zero";
  }
  EXPECT_EQ(figures::median({}), std::nullopt);
  // The input is deliberately out of order, so the median has to sort. An even count takes the
  // mean of the middle two, 30 and 90 giving 60, and 44.6 shows that the result is rounded to a
  // whole number.
  EXPECT_EQ(figures::median({135, 10, 45}), 45);
  EXPECT_EQ(figures::median({30, 90}), 60);
  EXPECT_EQ(figures::median({44.6}), 45);
  // The fee is rounded once, halves up: 10 % of $0.05 is half a cent, which is a cent.
  EXPECT_EQ(figures::indicative_fee(5), 1);
  EXPECT_EQ(figures::indicative_fee(4), 0);
  EXPECT_EQ(figures::indicative_fee(230010), 23001);
}

// Gives each test an open connection to a new, empty database file. No migration has run yet, so a
// test that needs tables calls db::migrate first.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("umbra-unit-" + std::to_string(::getpid()));
    // Process ids are reused, so a directory left by an earlier run that was cut short may carry
    // the same name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::string error;
    conn_ = db::Conn::open((dir_ / "t.db").string(), error);
    // A fatal failure in SetUp makes googletest skip the test body, so the tests can use conn_
    // without checking it.
    ASSERT_TRUE(conn_) << error;
  }
  void TearDown() override {
    // The connection is closed before its directory goes, so SQLite is not left working on deleted
    // files.
    conn_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::unique_ptr<db::Conn> conn_;
};

TEST_F(Store, MigratesAnEmptyStoreToTheNewestVersion) {
  std::string error;
  ASSERT_TRUE(db::migrate(*conn_, embedded::migrations(), error)) << error;
  // Taking the last entry as the newest relies on the migrations being listed in ascending order
  // of version.
  EXPECT_EQ(db::schema_version(*conn_), embedded::migrations().back().version);
  // SQLite keeps this setting per connection and usually starts with it off, so it shows that
  // opening the connection turned enforcement on.
  auto fk = conn_->prepare("PRAGMA foreign_keys");
  fk.step();
  EXPECT_EQ(fk.i32(0), 1);
  auto wal = conn_->prepare("PRAGMA journal_mode");
  wal.step();
  EXPECT_EQ(wal.text(0), "wal");
  // Running again changes nothing.
  EXPECT_TRUE(db::migrate(*conn_, embedded::migrations(), error));
}

TEST_F(Store, MigratesAPreviousVersionKeepingItsData) {
  const auto& all = embedded::migrations();
  ASSERT_GE(all.size(), 2u);
  // Only the oldest migration is applied first, so that the full list then has real upgrades to
  // make over an existing row.
  std::vector<db::Migration> first(all.begin(), all.begin() + 1);
  std::string error;
  ASSERT_TRUE(db::migrate(*conn_, first, error)) << error;
  conn_->exec(
      "INSERT INTO users (public_id, email, full_name, role, password_hash, created_at) "
      "VALUES ('u_1', 'old@x.test', 'Old', 'OPERATOR', 'h', '2026-01-01T00:00:00.000Z')");
  ASSERT_TRUE(db::migrate(*conn_, all, error)) << error;
  auto st = conn_->prepare("SELECT email FROM users");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.text(0), "old@x.test");
  // The count itself doesn't matter; the statement fails if the jobs table is absent after the
  // upgrade.
  EXPECT_NO_THROW(conn_->prepare("SELECT COUNT(*) FROM jobs").step());
}

TEST_F(Store, RefusesAStoreNewerThanTheProgram) {
  // SQLite stores this number in the database file, and 999 stands above the newest migration.
  conn_->exec("PRAGMA user_version = 999");
  std::string error;
  EXPECT_FALSE(db::migrate(*conn_, embedded::migrations(), error));
  EXPECT_NE(error.find("newer"), std::string::npos);
}

TEST_F(Store, AirportsLoadWithRealCoordinatesAndForeignKeysHold) {
  std::string error;
  ASSERT_TRUE(db::migrate(*conn_, embedded::migrations(), error));
  // The airports table comes from the migrations, so the load has to follow them.
  ASSERT_TRUE(store::load_airports(*conn_, embedded::airports_csv(), error)) << error;
  auto kapa = store::airport(*conn_, "KAPA");
  ASSERT_TRUE(kapa);
  EXPECT_EQ(kapa->name, "Centennial Airport");
  EXPECT_NEAR(kapa->latitude, 39.570, 0.01);
  EXPECT_NEAR(kapa->longitude, -104.849, 0.01);
  auto count = conn_->prepare("SELECT COUNT(*) FROM airports");
  count.step();
  EXPECT_GT(count.i64(0), 1000);
  // A job at an airport that is not in the table is refused by the store itself.
  EXPECT_THROW(conn_->exec("INSERT INTO jobs (public_id, operator_id, tail, airport, aircraft, issue, urgency, "
                           "match_mode, certifications, contact_name, contact_phone, contact_email, status, posted_at, "
                           "updated_at) VALUES ('j', 1, 'N1', 'ZZZZ', 'a', 'i', 'GROUNDED_NOW', 'FIRST', '[]', 'n', "
                           "'p', 'e', 'SUBMITTED', 't', 't')"),
               db::Fault);
}

TEST_F(Store, DemoSeedLoadsOnceIntoAnEmptyStore) {
  std::string error;
  ASSERT_TRUE(crypto::init());
  ASSERT_TRUE(db::migrate(*conn_, embedded::migrations(), error));
  ASSERT_TRUE(store::load_airports(*conn_, embedded::airports_csv(), error));
  ASSERT_TRUE(seed::load(*conn_, embedded::demo_seed(), error)) << error;
  // The second load must report success yet add nothing. The exact count of users below would not
  // hold if it inserted them again.
  ASSERT_TRUE(seed::load(*conn_, embedded::demo_seed(), error)) << error;
  auto st = conn_->prepare("SELECT COUNT(*), COUNT(DISTINCT status) FROM jobs");
  st.step();
  EXPECT_EQ(st.i64(1), 6) << "a job in every status";
  auto users = conn_->prepare("SELECT COUNT(*) FROM users WHERE email LIKE '%@demo.test'");
  users.step();
  EXPECT_EQ(users.i64(0), 17)
      << "six for the roles, a second operator whose open requests page the desk, a mechanic with payouts and the "
         "ID check to finish, an operator still to confirm the address, seven mechanics for the roster and a "
         "locked-out operator";
  // COUNT of a column skips nulls, so the last two figures count only the mechanics who have that
  // date set.
  auto tabs = conn_->prepare(
      "SELECT COUNT(DISTINCT verification_status), COUNT(suspended_at), COUNT(faa_flagged_at) FROM mechanics");
  tabs.step();
  EXPECT_EQ(tabs.i64(0), 3) << "mechanics waiting, approved and rejected";
  EXPECT_EQ(tabs.i64(1), 1) << "one suspended";
  EXPECT_EQ(tabs.i64(2), 1) << "one flagged for a register re-check";
  // Well-formed JSON of the wrong shape must come back as false; an exception would fail the test.
  EXPECT_FALSE(seed::load(*conn_, "[1, 2]", error));
}

}  // namespace
}  // namespace umbra
