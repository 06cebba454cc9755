// The desk's business figures against the real service: a small book of jobs whose every figure was
// worked out by hand, the revenue panel from the one reading of completion records, and who may
// read the owner's figures.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"

namespace umbra::test {
namespace {

// Minutes in the figures' window (30 days); the previous window is the 30 days before it.
constexpr int kWindow = 30 * 24 * 60;

json user(const std::string& key, const std::string& email, const std::string& role, json extra = json::object()) {
  json u{{"key", key}, {"email", email}, {"fullName", key}, {"role", role}, {"password", "demo-password-1!"}};
  u.update(extra);
  return u;
}

json mechanic(const std::string& key, const std::string& status, json extra = json::object()) {
  json m{{"certificateNumber", "3000" + std::to_string(key.size()) + key.back()},
         {"homeBaseAirport", "KAPA"},
         {"verificationStatus", status},
         {"idVerification", "VERIFIED"}};
  m.update(extra);
  return user(key, key + "@figures.test", "MECHANIC", json{{"mechanic", m}});
}

json job(const std::string& op, const std::string& tail, int posted, const std::string& status, json extra = {}) {
  json j{{"operator", op},
         {"tail", tail},
         {"airport", "KAPA"},
         {"aircraft", "Cessna 172S"},
         {"issue", "Flat tyre"},
         {"status", status},
         {"postedMinutesAgo", posted},
         {"contactName", "Pat"},
         {"contactPhone", "+1 303 555 0100"},
         {"contactEmail", "pat@figures.test"}};
  if (extra.is_object()) j.update(extra);
  return j;
}

json record(int minutes_ago, json money = json::object()) {
  json r{{"summary", "Work done."}, {"minutesAgo", minutes_ago}};
  r.update(money);
  return r;
}

// The book. This window (the last 30 days): operator A posts J1, J2 and J3, B posts J4, C posts J6.
//   J1  matched after 45 min, paid $500 (fee $50), closed out at $600 ($400 labour, $200 parts), rated 5
//   J2  matched after 135 min, no price, closed out at $250 and corrected to $300.05: settled directly
//   J3  open (nobody yet), posted 50 hours ago, on hold
//   J4  cancelled before anyone took it
//   J6  matched after 10 min, paid $200 then refunded, closed out as an annual with no cost, rated 4
// The window before: P1 (A, matched after 30 min, paid $400, closed out at $400 as a 100-hour),
// P2 and P4 cancelled, P3 (B, matched after 90 min, no record).
// Before both: X1 (C), paid $1,000, closed out at $1,000.05 as an annual.
std::string seed_file() {
  json users = json::array({user("owner", "owner@figures.test", "OWNER", {{"totpSecret", "JBSWY3DPEHPK3PXP"}}),
                            user("desk", "desk@figures.test", "ADMIN", {{"totpSecret", "JBSWY3DPEHPK3PXP"}}),
                            user("plain", "plain-owner@figures.test", "OWNER"), user("a", "a@figures.test", "OPERATOR"),
                            user("b", "b@figures.test", "OPERATOR"), user("c", "c@figures.test", "OPERATOR"),
                            mechanic("m1", "VERIFIED"), mechanic("m2", "VERIFIED"),
                            mechanic("m3", "VERIFIED", {{"suspendedMinutesAgo", 60}, {"suspendedReason", "Review"}}),
                            mechanic("m4", "PENDING")});
  json jobs = json::array({
      job("a", "N1", 1000, "COMPLETE",
          {{"mechanic", "m1"},
           {"matchedMinutesAgo", 955},
           {"budgetCents", 50000},
           {"paymentStatus", "PAID"},
           {"paidMinutesAgo", 900},
           {"records", {record(920, {{"labourCents", 40000}, {"partsCents", 20000}})}},
           {"review", {{"rating", 5}, {"minutesAgo", 800}}}}),
      job("a", "N2", 2000, "COMPLETE",
          {{"mechanic", "m2"},
           {"matchedMinutesAgo", 1865},
           {"records",
            {record(1800, {{"key", "first"}, {"labourCents", 25000}}),
             record(1700,
                    {{"supersedes", "first"}, {"correctionReason", "Labour was short"}, {"labourCents", 30005}})}}}),
      job("a", "N3", 3000, "SUBMITTED", {{"hold", {{"reason", "Checking"}, {"minutesAgo", 100}}}}),
      job("b", "N4", 500, "CANCELLED", {{"cancelledMinutesAgo", 400}}),
      job("c", "N6", 4000, "COMPLETE",
          {{"mechanic", "m1"},
           {"matchedMinutesAgo", 3990},
           {"budgetCents", 20000},
           {"paymentStatus", "REFUNDED"},
           {"paidMinutesAgo", 3900},
           {"records", {record(3950, {{"inspectionType", "ANNUAL"}})}},
           {"review", {{"rating", 4}, {"minutesAgo", 3800}}}}),
      job("a", "P1", kWindow + 6800, "COMPLETE",
          {{"mechanic", "m1"},
           {"matchedMinutesAgo", kWindow + 6770},
           {"budgetCents", 40000},
           {"paymentStatus", "PAID"},
           {"paidMinutesAgo", kWindow + 5800},
           {"records",
            {record(kWindow + 6300,
                    {{"inspectionType", "HUNDRED_HOUR"}, {"labourCents", 25000}, {"partsCents", 15000}})}}}),
      job("b", "P2", kWindow + 16800, "CANCELLED"),
      job("b", "P3", kWindow + 26800, "COMPLETE", {{"mechanic", "m2"}, {"matchedMinutesAgo", kWindow + 26710}}),
      job("a", "P4", kWindow + 36800, "CANCELLED"),
      job("c", "X1", 3 * kWindow, "COMPLETE",
          {{"mechanic", "m1"},
           {"budgetCents", 100000},
           {"paymentStatus", "PAID"},
           {"paidMinutesAgo", 3 * kWindow - 100},
           {"records",
            {record(3 * kWindow - 200,
                    {{"inspectionType", "ANNUAL"}, {"labourCents", 70005}, {"partsCents", 30000}})}}}),
  });
  auto path = std::filesystem::temp_directory_path() / ("umbra-figures-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << json{{"users", users}, {"jobs", jobs}}.dump();
  return path.string();
}

struct Figures {
  Server s{{"--seed", seed_file()}};
  std::string owner = s.sign_in("owner@figures.test");
  json metrics() const { return s.call("GET", "/api/v1/admin/metrics", owner).data(); }
};

TEST(Figures, TheOwnersFiguresAreTheOnesWorkedOutByHand) {
  Figures f;
  auto m = f.metrics();
  EXPECT_EQ(m["windowDays"], 30);
  EXPECT_EQ(m["feePct"], 10);
  const auto& now = m["now"];
  EXPECT_EQ(now["liquidity"], (json{{"posted", 5},
                                    {"accepted", 3},
                                    {"fillRatePct", 60.0},
                                    {"medianTimeToAcceptMins", 45},
                                    {"openNow", 1},
                                    {"oldestOpenHours", 51}}))
      << "J3 has waited 50 hours and the moments since seeding: more than 50 whole hours";
  EXPECT_EQ(now["money"], (json{{"gmvCents", 50000},
                                {"paidJobs", 1},
                                {"platformFeeCents", 5000},
                                {"takeRatePct", 5.6},
                                {"avgOrderValueCents", 50000},
                                {"leakageCents", 30005},
                                {"recordedWorkCents", 90005}}))
      << "recorded work counts J2 as corrected, never the record it superseded";
  EXPECT_EQ(now["marketplace"], (json{{"repeatRatePct", 33.3},
                                      {"repeatOperators", 1},
                                      {"operatorsWhoPosted", 3},
                                      {"operators", 3},
                                      {"mechanicsVerified", 3},
                                      {"mechanics", 4},
                                      {"mechanicsActive", 2}}));
  EXPECT_EQ(now["quality"], (json{{"cancelledPct", 20.0},
                                  {"refundedPct", 50.0},
                                  {"avgRating", 4.5},
                                  {"reviews", 2},
                                  {"frozenJobs", 1},
                                  {"suspendedMechanics", 1},
                                  {"closedOutWithoutCost", 1},
                                  {"closedOutTotal", 3}}));
  // Against the window before: 4 posted, 2 taken (30 and 90 min), 2 cancelled, $400 paid with a $40
  // fee on $400 of recorded work, nothing refunded, the same two mechanics active.
  EXPECT_EQ(m["change"], (json{{"posted", 25.0},
                               {"fillRatePct", 20.0},
                               {"medianTimeToAcceptMins", -25.0},
                               {"gmvCents", 25.0},
                               {"platformFeeCents", 25.0},
                               {"takeRatePct", -44.4},
                               {"avgOrderValueCents", 25.0},
                               {"mechanicsActive", 0.0},
                               {"cancelledPct", -60.0},
                               {"refundedPct", nullptr}}))
      << "a change against an empty previous window is null, and no change is 0";
}

TEST(Figures, RevenueReadsEachJobsCurrentRecordAndRoundsTheFeeOnceOnTheTotal) {
  Figures f;
  auto revenue = f.s.call("GET", "/api/v1/admin/overview", f.owner).data()["revenue"];
  // J1 $600, J2 $300.05 (corrected from $250), J6 no cost, P1 $400, X1 $1,000.05.
  EXPECT_EQ(revenue["summary"], (json{{"jobs", 5},
                                      {"jobsWithCost", 4},
                                      {"totalCents", 230010},
                                      {"labourCents", 165010},
                                      {"partsCents", 65000},
                                      {"averageCents", 57503}}));
  // 10 % of $2,300.10 is $230.01; rounding each job's fee first would give $230.02.
  EXPECT_EQ(revenue["feeCents"], 23001);
  EXPECT_EQ(
      revenue["byType"],
      (json::array(
          {json{{"inspectionType", "ANNUAL"}, {"jobs", 2}, {"totalCents", 100005}, {"averageCents", 100005}},
           json{{"inspectionType", nullptr}, {"jobs", 2}, {"totalCents", 90005}, {"averageCents", 45003}},
           json{{"inspectionType", "HUNDRED_HOUR"}, {"jobs", 1}, {"totalCents", 40000}, {"averageCents", 40000}}})));
}

TEST(Figures, TheOldestWaitIsInWholeHoursRoundedUpSoMoreThanADayReadsAbove24) {
  struct Case {
    int posted_minutes_ago, hours;
  };
  // 23 h 50 m reads 24 (no alert on the desk); 24 h 50 m reads 25 (the alert, above 24).
  for (const auto& c : {Case{1430, 24}, Case{1490, 25}}) {
    json users = json::array({user("owner", "owner@figures.test", "OWNER", {{"totpSecret", "JBSWY3DPEHPK3PXP"}}),
                              user("a", "a@figures.test", "OPERATOR")});
    json jobs = json::array({job("a", "N1", c.posted_minutes_ago, "SUBMITTED")});
    auto path = std::filesystem::temp_directory_path() / ("umbra-figures-wait-" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << json{{"users", users}, {"jobs", jobs}}.dump();
    Server s({"--seed", path.string()});
    auto liquidity = s.call("GET", "/api/v1/admin/metrics", s.sign_in("owner@figures.test")).data()["now"]["liquidity"];
    EXPECT_EQ(liquidity["openNow"], 1) << c.posted_minutes_ago;
    EXPECT_EQ(liquidity["oldestOpenHours"], c.hours) << c.posted_minutes_ago;
  }
}

TEST(Figures, OnlyTheOwnerReadsTheBusinessFigures) {
  Figures f;
  const auto& s = f.s;
  for (const auto* who : {"desk@figures.test", "a@figures.test", "m1@figures.test", "plain-owner@figures.test"}) {
    auto token = s.sign_in(who);
    ASSERT_FALSE(token.empty()) << who;
    auto a = s.call("GET", "/api/v1/admin/metrics", token);
    EXPECT_EQ(a.status, 404) << who;
    EXPECT_EQ(a.code(), "not_found") << who << " (an owner without two-step sign-in is no owner here)";
  }
  EXPECT_EQ(s.call("GET", "/api/v1/admin/metrics").status, 401);
  EXPECT_EQ(s.call("GET", "/api/v1/admin/metrics", f.owner).status, 200);
}

}  // namespace
}  // namespace umbra::test
