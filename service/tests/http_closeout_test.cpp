// Close-out and corrections over HTTP, and jobs that need an Inspection Authorization.
#include <gtest/gtest.h>

#include <thread>

#include "db.hpp"
#include "demo.hpp"

namespace umbra::test {
namespace {

// Drives a demo server over HTTP through the end of a job: reading the close-out terms, filing one
// close-out, then superseding it with a correction. Each test builds its own Closing, so ids,
// tokens and database changes stay inside that test. The helpers find a job by tail number, build
// a valid body and read back the filed records; one reaches past HTTP into the database to change
// state. Refusals come before the successful write in each flow, because the first accepted filing
// changes what later requests may do.
struct Closing : DemoServer {
  std::string by_tail(const std::string& token, const std::string& tail) const {
    for (const auto& j : s.call("GET", "/api/v1/me/jobs", token).data())
      if (j["tail"] == tail) return j["id"];
    return {};
  }
  static json body(const std::string& date = clock::now_iso().substr(0, 10)) {
    return json{{"workPerformed", "Replaced the right main brake assembly."},
                {"workCompletedAt", date},
                {"confirmLogbookEntries", true}};
  }
  void sql(const std::string& text) const {
    std::string error;
    db::Conn::open(s.db_path(), error)->exec(text.c_str());
  }
  json records(const std::string& job, const std::string& token) const {
    return s.call("GET", "/api/v1/jobs/" + job + "/records", token).data()["records"];
  }
};

// N240EA is the demo mechanic's job in progress; N55TW is matched.

TEST(CloseOut, TermsThenOneFilingWithMoneyHoursDatesAndDirectivesRead) {
  Closing c;
  auto job = c.by_tail(c.mech, "N240EA");
  // The same path serves the terms on GET and the filing on POST.
  auto path = "/api/v1/jobs/" + job + "/close-out";
  auto terms = c.s.call("GET", path, c.mech);
  ASSERT_EQ(terms.status, 200) << terms.body;
  EXPECT_EQ(terms.data()["approver"]["name"], "Rafael Moreno");
  EXPECT_EQ(terms.data()["approver"]["heldIA"], true);
  EXPECT_EQ(terms.data()["approver"]["iaClaimedButLapsed"], false);
  EXPECT_EQ(terms.data()["approver"]["certificateNumber"], "3478120");
  EXPECT_FALSE(terms.data()["attestation"].get<std::string>().empty());
  EXPECT_EQ(terms.data()["maxAdRows"], 10);
  // The operator can read this job, so the refusal is open about it; a mechanic who is not on the
  // job is told it does not exist.
  EXPECT_EQ(c.s.call("GET", path, c.op).code(), "forbidden");
  EXPECT_EQ(c.s.call("GET", path, c.mech2).code(), "not_found");
  // The body is valid, so the conflict can only come from the job's state.
  EXPECT_EQ(
      c.s.call("POST", "/api/v1/jobs/" + c.by_tail(c.mech, "N55TW") + "/close-out", c.mech, Closing::body()).code(),
      "conflict")
      << "not before work starts";

  // A date may run one day ahead of UTC. The refused date is three days ahead, so it stays outside
  // that allowance even if UTC midnight passes during the run.
  auto tomorrow = clock::iso(clock::now_ms() + clock::kDay).substr(0, 10);
  auto later = clock::iso(clock::now_ms() + 3 * clock::kDay).substr(0, 10);
  // The field name is used twice: as the key to overwrite in a good body, and as the key expected
  // in the error details.
  struct Bad {
    const char* field;
    json value;
  };
  // The entries cover an unticked confirmation, text that is only spaces, a date too far ahead, a
  // date not in year-month-day form, money that is not a number, negative hours and an unknown
  // inspection type.
  for (const auto& bad : std::vector<Bad>{{"confirmLogbookEntries", false},
                                          {"workPerformed", "  "},
                                          {"workCompletedAt", later},
                                          {"workCompletedAt", "16/12/2026"},
                                          {"labourCost", "a lot"},
                                          {"hoursLabor", "-1"},
                                          {"inspectionType", "WEEKLY"}}) {
    // Starting from a fresh valid body leaves one wrong field per request, so an earlier case
    // cannot cause a later refusal.
    auto b = Closing::body();
    b[bad.field] = bad.value;
    auto refused = c.s.call("POST", path, c.mech, b);
    EXPECT_EQ(refused.status, 422) << bad.field << " " << bad.value;
    EXPECT_TRUE(refused.body["error"]["details"].contains(bad.field)) << refused.body;
  }
  // The filing below depends on this: a job takes one close-out, so a refusal that stored anything
  // would turn it into a conflict.
  EXPECT_EQ(c.job(job, c.op)["closedOut"], false) << "refusals file nothing";

  auto b = Closing::body(tomorrow);
  b["inspectionType"] = "ANNUAL";
  b["aircraftTimeInService"] = "1234.5";
  // Hours are kept to one decimal place, so 2.54 reads back as 2.5.
  b["hoursLabor"] = "2.54";
  // Money arrives as typed text and is stored in cents: "$1,250.50" becomes 125050 and "84.5"
  // becomes 8450. No total is sent, so the record shows 125050 + 8450 = 133500.
  b["labourCost"] = "$1,250.50";
  b["partsCost"] = "84.5";
  b["partsUsed"] = "Brake assembly";
  // The middle row holds only blanks and false, so two of the three rows are stored. The last row
  // shows that an empty description alone does not make a row blank.
  b["adCompliance"] = json::array(
      {json{{"adNumber", "2024-13-05"},
            {"method", "Inspection"},
            {"description", "Brake lines"},
            {"recurring", true},
            {"nextDueAt", "2027-06-01"},
            {"nextDueAtHours", ""}},
       json{{"adNumber", " "}, {"method", ""}, {"description", " "}, {"recurring", false}},
       json{{"adNumber", "2019-02-11"}, {"method", "Replacement"}, {"description", ""}, {"recurring", false}}});
  httplib::Headers key{{"Idempotency-Key", "close-out-form-1"}};
  auto filed = c.s.call("POST", path, c.mech, b, key);
  ASSERT_EQ(filed.status, 201) << filed.body;
  // Same key and same body: the first answer comes back, id included, instead of the conflict that
  // a second filing would meet.
  auto replayed = c.s.call("POST", path, c.mech, b, key);
  EXPECT_EQ(replayed.status, 201);
  EXPECT_EQ(replayed.data()["id"], filed.data()["id"]) << "a replay files nothing new";
  // Without the key this is a new write, so it reaches the one-per-job rule.
  EXPECT_EQ(c.s.call("POST", path, c.mech, b).code(), "conflict") << "one close-out per job";

  auto seen = c.job(job, c.op);
  EXPECT_EQ(seen["closedOut"], true);
  EXPECT_EQ(seen["canReadRecords"], true);
  auto records = c.records(job, c.op);
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r["labourCents"], 125050);
  EXPECT_EQ(r["partsCents"], 8450);
  EXPECT_EQ(r["totalCents"], 133500) << "a blank total is labour plus parts";
  EXPECT_DOUBLE_EQ(r["hoursLabor"].get<double>(), 2.5);
  EXPECT_DOUBLE_EQ(r["aircraftTimeInService"].get<double>(), 1234.5);
  EXPECT_EQ(r["workCompletedAt"], tomorrow) << "a day ahead of UTC is accepted";
  EXPECT_EQ(r["inspectionType"], "ANNUAL");
  EXPECT_EQ(r["approver"]["heldIA"], true);
  ASSERT_EQ(r["adCompliance"].size(), 2u) << "blank rows are not stored";
  EXPECT_EQ(r["adCompliance"][0]["nextDueAt"], "2027-06-01");
}

TEST(Corrections, OneOfTwoAtOnceWinsAndCarriesTheDirectives) {
  Closing c;
  auto job = c.by_tail(c.mech, "N240EA");
  auto b = Closing::body();
  b["totalCost"] = "900";
  b["adCompliance"] = json::array(
      {json{{"adNumber", "2024-13-05"}, {"method", "Inspection"}, {"description", "x"}, {"recurring", false}}});
  ASSERT_EQ(c.s.call("POST", "/api/v1/jobs/" + job + "/close-out", c.mech, b).status, 201);
  auto original = c.records(job, c.mech)[0];
  auto path = "/api/v1/jobs/" + job + "/corrections";
  auto correction = Closing::body();
  // Optional fields sent as empty strings count as left out, as a form would send them. The
  // correction also has no adCompliance, so the directive found on it later must come from the
  // original.
  for (const char* f : {"inspectionType", "aircraftTimeInService", "performedByName", "hoursLabor", "partsUsed",
                        "labourCost", "partsCost"})
    correction[f] = "";
  correction["totalCost"] = "950";
  correction["supersedesId"] = original["id"];
  correction["correctionReason"] = "  Total was recorded incorrectly ";
  // Both refusals run before the race and must leave the original current, or neither racer could
  // win.
  auto blank = correction;
  blank["correctionReason"] = "   ";
  EXPECT_EQ(c.s.call("POST", path, c.mech, blank).status, 422);
  EXPECT_EQ(c.s.call("POST", path, c.op, correction).code(), "forbidden");

  // Each thread writes only its own element of a vector sized beforehand, and the results are read
  // after both joins, so no lock is needed.
  std::vector<int> statuses(2);
  std::vector<std::thread> racers;
  for (int i = 0; i < 2; ++i)
    racers.emplace_back([&, i] { statuses[i] = c.s.call("POST", path, c.mech, correction).status; });
  for (auto& t : racers) t.join();
  // Either thread may win, so the statuses are sorted before they are compared.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<int>{201, 409}));

  // Records come back oldest first. Two of them means the losing request stored nothing.
  auto records = c.records(job, c.op);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["superseded"], true);
  EXPECT_EQ(records[1]["superseded"], false);
  EXPECT_EQ(records[1]["correctionReason"], "Total was recorded incorrectly");
  EXPECT_EQ(records[1]["totalCents"], 95000);
  EXPECT_EQ(records[1]["adCompliance"].size(), 1u) << "the directives stay with the correction";
  // The new reason makes this a different request, but it still names the original, which the
  // winning correction has already superseded.
  auto again = correction;
  again["correctionReason"] = "Once more";
  EXPECT_EQ(c.s.call("POST", path, c.mech, again).code(), "conflict") << "a superseded summary is not corrected";
}

TEST(InspectionAuthorization, LapsedIaKeepsIaJobsAwayAndRefusesTheirCloseOut) {
  Closing c;
  // The two postings differ only in requiresIA, so any difference in who sees them comes from that
  // flag.
  auto ia_post = a_posting("KAPA");
  ia_post["requiresIA"] = true;
  auto ia_job = c.post(ia_post);
  auto plain_job = c.post(a_posting("KAPA"));
  auto on_board = [&](const std::string& token, const std::string& id) {
    for (const auto& j : c.s.call("GET", "/api/v1/jobs", token).data())
      if (j["id"] == id) return true;
    return false;
  };
  EXPECT_TRUE(on_board(c.mech, ia_job)) << "a current IA sees it";
  EXPECT_FALSE(on_board(c.mech2, ia_job)) << "no IA on file";
  EXPECT_TRUE(on_board(c.mech2, plain_job));
  // The demo mechanic takes the IA job, starts it, and then their IA lapses.
  ASSERT_EQ(c.s.call("POST", "/api/v1/jobs/" + ia_job + "/acceptance", c.mech).status, 200);
  ASSERT_EQ(c.s.call("POST", "/api/v1/jobs/" + ia_job + "/progress", c.mech, json{{"status", "IN_PROGRESS"}}).status,
            204);
  // Only the expiry date changes, after the job was accepted and started. The close-out must
  // therefore judge the authorization as it stands at filing, not as it stood at acceptance.
  c.sql("UPDATE mechanics SET ia_expires_at = '2020-01-01' WHERE certificate_number = '3478120'");
  auto terms = c.s.call("GET", "/api/v1/jobs/" + ia_job + "/close-out", c.mech).data();
  EXPECT_EQ(terms["approver"]["iaClaimedButLapsed"], true);
  EXPECT_EQ(terms["approver"]["heldIA"], false);
  EXPECT_EQ(c.s.call("POST", "/api/v1/jobs/" + ia_job + "/close-out", c.mech, Closing::body()).code(), "forbidden");
  // This job does not need the authorization, so the lapse does not block filing; it only changes
  // what the record says about the approver.
  auto plain = c.by_tail(c.mech, "N240EA");
  ASSERT_EQ(c.s.call("POST", "/api/v1/jobs/" + plain + "/close-out", c.mech, Closing::body()).status, 201);
  EXPECT_EQ(c.records(plain, c.op)[0]["approver"]["heldIA"], false) << "the summary does not claim a lapsed IA";

  // The cursors are taken before the next two postings, so the earlier jobs on the board cannot
  // appear among the alerts.
  auto cursor = c.s.call("GET", "/api/v1/me/alerts", c.mech).data()["now"].get<std::string>();
  auto cursor2 = c.s.call("GET", "/api/v1/me/alerts", c.mech2).data()["now"].get<std::string>();
  auto new_ia = c.post(ia_post);
  auto new_plain = c.post(a_posting("KAPA"));
  EXPECT_FALSE(on_board(c.mech, new_ia)) << "lapsed";
  // Both mechanics now lack a current authorization, one lapsed and one never on file, so each is
  // alerted to the plain job alone.
  for (const auto& [token, since] : {std::pair{c.mech, cursor}, std::pair{c.mech2, cursor2}}) {
    auto alerts = c.s.call("GET", "/api/v1/me/alerts?since=" + since, token).data()["alerts"];
    ASSERT_EQ(alerts.size(), 1u) << alerts;
    EXPECT_EQ(alerts[0]["jobId"], new_plain);
  }
}

}  // namespace
}  // namespace umbra::test
