// Posting once per key, and positions that neither freeze the map nor get refused for ever.
#include <gtest/gtest.h>

#include "demo.hpp"

namespace umbra::test {
namespace {

TEST(Posting, TheSameIdempotencyKeyTwiceMakesOneJob) {
  DemoServer d;
  auto before = d.s.call("GET", "/api/v1/me/jobs", d.op).data().size();
  httplib::Headers key{{"Idempotency-Key", "6f1d7a52-posting-form-1"}};
  auto first = d.s.call("POST", "/api/v1/jobs", d.op, a_posting(), key);
  ASSERT_EQ(first.status, 201) << first.body;
  // The answer was lost; the second press sends the same form with the same key.
  auto again = d.s.call("POST", "/api/v1/jobs", d.op, a_posting(), key);
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.data()["id"], first.data()["id"]);
  EXPECT_EQ(d.s.call("GET", "/api/v1/me/jobs", d.op).data().size(), before + 1);
  // A new form carries a new key and makes a new job.
  auto other = d.s.call("POST", "/api/v1/jobs", d.op, a_posting(), {{"Idempotency-Key", "6f1d7a52-posting-form-2"}});
  EXPECT_NE(other.data()["id"], first.data()["id"]);
  EXPECT_EQ(d.s.call("GET", "/api/v1/me/jobs", d.op).data().size(), before + 2);
}

TEST(Position, AFixStampedInTheFutureDoesNotHideLaterFixes) {
  DemoServer d;
  auto id = d.en_route();
  auto path = "/api/v1/jobs/" + id + "/position";
  auto ahead = clock::iso(clock::now_ms() + 2 * clock::kHour);
  ASSERT_EQ(d.s.call("PUT", path, d.mech, json{{"latitude", 39.0}, {"longitude", -104.0}, {"at", ahead}}).status, 204);
  auto stored = d.job(id, d.op)["mechanicPosition"];
  ASSERT_TRUE(stored.is_object());
  EXPECT_LE(stored["at"].get<std::string>(), clock::now_iso()) << "stamped no later than it arrived";
  // The next real fix replaces it.
  ASSERT_EQ(
      d.s.call("PUT", path, d.mech, json{{"latitude", 39.5}, {"longitude", -104.5}, {"at", clock::now_iso()}}).status,
      204);
  EXPECT_DOUBLE_EQ(d.job(id, d.op)["mechanicPosition"]["latitude"].get<double>(), 39.5);
  // An older fix still never replaces a newer one.
  auto old = clock::iso(clock::now_ms() - 10 * clock::kMinute);
  ASSERT_EQ(d.s.call("PUT", path, d.mech, json{{"latitude", 1.0}, {"longitude", 1.0}, {"at", old}}).status, 204);
  EXPECT_DOUBLE_EQ(d.job(id, d.op)["mechanicPosition"]["latitude"].get<double>(), 39.5);
}

TEST(Position, CoarseFixesAreKeptWithTheirAccuracyCapped) {
  DemoServer d;
  auto id = d.en_route();
  auto path = "/api/v1/jobs/" + id + "/position";
  struct Case {
    json accuracy;
    int status;
    json stored;
  };
  for (const auto& c : std::vector<Case>{
           {250000, 204, 100000}, {100000, 204, 100000}, {12.6, 204, 13}, {-5, 422, nullptr}, {"far", 422, nullptr}}) {
    auto answer =
        d.s.call("PUT", path, d.mech,
                 json{{"latitude", 39.2}, {"longitude", -104.8}, {"accuracyM", c.accuracy}, {"at", clock::now_iso()}});
    EXPECT_EQ(answer.status, c.status) << c.accuracy << " " << answer.body;
    if (c.status == 204) {
      EXPECT_EQ(d.job(id, d.op)["mechanicPosition"]["accuracyM"], c.stored) << c.accuracy;
    } else {
      EXPECT_TRUE(answer.body["error"]["details"].contains("accuracyM")) << c.accuracy;
    }
  }
}

}  // namespace
}  // namespace umbra::test
