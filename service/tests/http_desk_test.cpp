// The staff desk against the real service: who may use it, what each action changes, and the
// audit row that every action leaves (and that a refused action never leaves).
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "demo.hpp"

namespace umbra::test {
namespace {

// A seed with an ADMIN who never turned on two-step sign-in.
std::string plain_admin_seed() {
  // The process id in the name keeps test programs that run side by side from overwriting each
  // other's seed.
  auto path = std::filesystem::temp_directory_path() / ("umbra-desk-seed-" + std::to_string(::getpid()) + ".json");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a server is given the path.
  std::ofstream(path) << R"({"users": [{"key": "plain", "email": "plain-admin@demo.test", "fullName": "Pat Plain",
                            "role": "ADMIN", "password": "demo-password-1!"}]})";
  return path.string();
}

// The base class is built first, so its server is already up when the member initialiser signs the
// dispatcher in through s. Each test that makes a Desk gets its own.
struct Desk : DemoServer {
  std::string staff = s.sign_in("dispatch@demo.test");

  // The desk id of the first job the search finds.
  std::string find(const std::string& text) const {
    // The text goes into the query string as it stands, so callers must pass it URL-safe. No match
    // gives an empty id, which would turn later paths into different ones.
    auto found = s.call("GET", "/api/v1/admin/overview?find=" + text, staff).data()["find"];
    return found.empty() ? std::string() : found[0]["id"].get<std::string>();
  }
  json desk_job(const std::string& id) const { return s.call("GET", "/api/v1/admin/jobs/" + id, staff).data(); }
  json trail(const std::string& query = "") const { return s.call("GET", "/api/v1/admin/audit" + query, staff).data(); }
  // Counts the rows of a single answer and does not follow the cursor. The unfiltered trail stops
  // at 25 rows a page, so use this for small counts.
  size_t trail_size(const std::string& id) const { return trail("?type=JOB&target=" + id)["rows"].size(); }
  // The action is the last part of the path: hold, match, status or reconcile.
  Answer act(const std::string& id, const std::string& what, const json& body) const {
    return s.call("POST", "/api/v1/admin/jobs/" + id + "/" + what, staff, body);
  }
};

TEST(Desk, OnlyStaffWithTwoStepReachTheDesk) {
  Server s({"--demo", "--seed", plain_admin_seed()});
  // A code is good once per account, so the dispatcher signs in once.
  auto staff = s.sign_in("dispatch@demo.test");
  // A real job id matters here: with an invented one, a 404 below could mean a missing job instead
  // of a refused caller.
  auto id = s.call("GET", "/api/v1/admin/overview?find=N412CJ", staff).data()["find"][0]["id"].get<std::string>();
  struct Route {
    std::string method, path;
    // A null body marks a route that is sent without one; the loops below pick the call by it.
    json body;
  };
  std::vector<Route> routes{
      {"GET", "/api/v1/admin/overview", nullptr},
      {"GET", "/api/v1/admin/jobs/" + id, nullptr},
      {"POST", "/api/v1/admin/jobs/" + id + "/hold", json{{"freeze", true}, {"reason", "x"}}},
      {"POST", "/api/v1/admin/jobs/" + id + "/match", json{{"mechanicId", "m"}}},
      {"POST", "/api/v1/admin/jobs/" + id + "/status", json{{"status", "CANCELLED"}, {"note", ""}}},
      {"POST", "/api/v1/admin/jobs/" + id + "/reconcile", json::object()},
      {"GET", "/api/v1/admin/audit", nullptr}};
  // The third account has the ADMIN role but no two-step sign-in, so the role alone must not be
  // enough. The refusal is 404 and not 403, which does not give away that there is a desk.
  for (const auto& who : {"operator@demo.test", "mechanic@demo.test", "plain-admin@demo.test"}) {
    auto token = s.sign_in(who);
    // Without a token the loop would be testing the signed-out case, which is answered 401 and not
    // 404.
    ASSERT_FALSE(token.empty()) << who;
    for (const auto& r : routes) {
      auto a = r.body.is_null() ? s.call(r.method, r.path, token) : s.call(r.method, r.path, token, r.body);
      EXPECT_EQ(a.status, 404) << who << " " << r.method << " " << r.path;
      EXPECT_EQ(a.code(), "not_found") << who << " " << r.path;
    }
  }
  // Signed out, the same routes answer 401: the caller is asked to sign in, where a signed-in
  // outsider is told there is nothing here.
  for (const auto& r : routes)
    EXPECT_EQ((r.body.is_null() ? s.call(r.method, r.path) : s.call(r.method, r.path, "", r.body)).status, 401)
        << r.path;
  auto owner = s.sign_in("owner@demo.test");
  EXPECT_EQ(s.call("GET", "/api/v1/admin/overview", owner).status, 200);
  // The freeze and the cancellation in the route list would each show in these fields if one had
  // got through before its 404.
  auto job = s.call("GET", "/api/v1/admin/jobs/" + id, staff).data();
  EXPECT_EQ(job["status"], "SUBMITTED") << "nothing the others sent changed the job";
  EXPECT_EQ(job["hold"], nullptr);
}

TEST(Desk, OverviewPagesTheOpenRequestsAndFindsJobs) {
  Desk d;
  auto first = d.s.call("GET", "/api/v1/admin/overview", d.staff).data();
  auto total = first["queue"]["total"].get<size_t>();
  ASSERT_GT(total, 12u) << "the demo has more open requests than one page";
  ASSERT_EQ(first["queue"]["rows"].size(), 12u);
  ASSERT_TRUE(first["queue"]["next"].is_string());
  auto second =
      d.s.call("GET", "/api/v1/admin/overview?q=" + first["queue"]["next"].get<std::string>(), d.staff).data();
  EXPECT_EQ(second["queue"]["rows"].size(), total - 12);
  EXPECT_EQ(second["queue"]["next"], nullptr);
  std::set<std::string> seen;
  for (const auto& page : {first, second})
    for (const auto& row : page["queue"]["rows"]) EXPECT_TRUE(seen.insert(row["id"].get<std::string>()).second) << row;
  EXPECT_FALSE(first.contains("find")) << "no search asked for, none answered";
  EXPECT_EQ(first["owed"]["totalCents"], 7500);
  EXPECT_EQ(first["owed"]["count"], 1);
  EXPECT_EQ(first["owed"]["rows"][0]["tail"], "N3309Q");
  bool held = false;
  for (const auto& page : {first, second})
    for (const auto& row : page["queue"]["rows"]) held = held || row["onHold"].get<bool>();
  EXPECT_TRUE(held) << "the demo has a job on hold";
  for (const auto& line : first["status"]["lines"]) {
    auto state = line["state"].get<std::string>();
    EXPECT_TRUE(state == "ok" || state == "not_configured") << line;
  }

  auto kmia = d.s.call("GET", "/api/v1/admin/overview?find=kmia", d.staff).data()["find"];
  ASSERT_EQ(kmia.size(), 1u);
  EXPECT_EQ(kmia[0]["tail"], "N612MF");
  EXPECT_TRUE(d.s.call("GET", "/api/v1/admin/overview?find=%25", d.staff).data()["find"].empty())
      << "a wildcard is taken literally";
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/overview?q=not-a-cursor", d.staff).status, 422);
}

// A seed with more unsettled cancellation fees than the overview lists: fee i is 100 + i dollars,
// cancelled i minutes ago, so the newest fees are the smallest. One cancellation costs nothing.
constexpr int kOwedFees = 105;
std::string many_fees_seed() {
  json users = json::array({{{"key", "desk"},
                             {"email", "desk@fees.test"},
                             {"fullName", "Dee Desk"},
                             {"role", "ADMIN"},
                             {"password", "demo-password-1!"},
                             {"totpSecret", "JBSWY3DPEHPK3PXP"}},
                            {{"key", "op"},
                             {"email", "op@fees.test"},
                             {"fullName", "Oli Op"},
                             {"role", "OPERATOR"},
                             {"password", "demo-password-1!"}}});
  json jobs = json::array();
  auto cancelled = [](const std::string& tail, int minutes_ago) {
    return json{{"operator", "op"},
                {"tail", tail},
                {"airport", "KAPA"},
                {"aircraft", "Cessna 172S"},
                {"issue", "Flat tyre"},
                {"status", "CANCELLED"},
                {"contactName", "Oli Op"},
                {"contactPhone", "+1 303 555 0100"},
                {"contactEmail", "op@fees.test"},
                {"postedMinutesAgo", minutes_ago + 60},
                {"cancelledMinutesAgo", minutes_ago}};
  };
  for (int i = 0; i < kOwedFees; ++i) {
    auto j = cancelled("N" + std::to_string(1000 + i), i + 1);
    j["cancelFeeCents"] = (100 + i) * 100;
    jobs.push_back(j);
  }
  jobs.push_back(cancelled("N999", 0));
  auto path = std::filesystem::temp_directory_path() / ("umbra-desk-fees-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << json{{"users", users}, {"jobs", jobs}}.dump();
  return path.string();
}

TEST(Desk, FeesToInvoiceAreCountedAndTotalledInAllThoughOnlyTheNewestAreListed) {
  Server s({"--seed", many_fees_seed()});
  auto staff = s.sign_in("desk@fees.test");
  ASSERT_FALSE(staff.empty());
  auto owed = s.call("GET", "/api/v1/admin/overview", staff).data()["owed"];
  std::int64_t all = 0;
  for (int i = 0; i < kOwedFees; ++i) all += (100 + i) * 100;
  EXPECT_EQ(owed["count"], kOwedFees) << "every unsettled fee, not only the listed ones";
  EXPECT_EQ(owed["totalCents"], all);
  ASSERT_EQ(owed["rows"].size(), 100u);
  EXPECT_EQ(owed["rows"][0]["tail"], "N1000") << "newest first";
  EXPECT_EQ(owed["rows"][99]["tail"], "N1099");
}

TEST(Desk, FreezeStopsTheMechanicAndEveryActionLeavesOneAuditRow) {
  Desk d;
  auto id = d.find("N412CJ");
  ASSERT_FALSE(id.empty());
  // Starting from zero lets the counts below be exact: 1 after the freeze, 2 after the release, 3
  // after the match, 4 after the arrival time and 5 after the status.
  EXPECT_EQ(d.trail_size(id), 0u);

  // Three attempts, one success: a blank reason is invalid (422), the first real freeze works, and
  // freezing a frozen job conflicts (409).
  EXPECT_EQ(d.act(id, "hold", json{{"freeze", true}, {"reason", "  "}}).status, 422) << "freezing needs a reason";
  EXPECT_EQ(d.act(id, "hold", json{{"freeze", true}, {"reason", "Bird strike reported"}}).status, 204);
  EXPECT_EQ(d.act(id, "hold", json{{"freeze", true}, {"reason", "again"}}).status, 409);
  auto held = d.desk_job(id);
  EXPECT_EQ(held["hold"]["reason"], "Bird strike reported");
  // Either answer will do, since it depends on whether the job is looked up as hidden or as held.
  // What counts is that no mechanic is attached afterwards.
  auto refused = d.s.call("POST", "/api/v1/jobs/" + id + "/acceptance", d.mech);
  EXPECT_TRUE(refused.status == 404 || refused.status == 409)
      << "frozen: off the board, no acceptance " << refused.body;
  EXPECT_EQ(d.desk_job(id)["mechanic"], nullptr);
  EXPECT_EQ(d.trail_size(id), 1u) << "refused actions write no row";

  // Releasing needs no reason, unlike freezing.
  EXPECT_EQ(d.act(id, "hold", json{{"freeze", false}, {"reason", ""}}).status, 204);
  EXPECT_EQ(d.desk_job(id)["hold"], nullptr);
  auto rows = d.trail("?type=JOB&target=" + id)["rows"];
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["label"], "Released a hold") << "newest first";
  EXPECT_EQ(rows[1]["label"], "Froze a job");
  EXPECT_EQ(rows[1]["highImpact"], true);
  EXPECT_EQ(rows[1]["adminEmail"], "dispatch@demo.test");
  EXPECT_EQ(rows[1]["targetLabel"], "N412CJ · KBJC");

  // Matching: an unverified mechanic is refused and leaves nothing; a verified one is matched.
  auto candidates = d.desk_job(id)["match"]["candidates"];
  ASSERT_FALSE(candidates.empty());
  std::string rafael;
  // Ids are not fixed in this test, so the mechanic is found by name among the candidates the desk
  // offers.
  for (const auto& c : candidates)
    if (c["name"] == "Rafael Moreno") rafael = c["id"];
  // An id that belongs to nobody is refused with 422 and adds no row, so the count of 3 below is
  // the freeze, the release and the match.
  EXPECT_EQ(d.act(id, "match", json{{"mechanicId", "nobody"}}).status, 422);
  auto matched = d.act(id, "match", json{{"mechanicId", rafael}});
  ASSERT_EQ(matched.status, 200) << matched.body;
  EXPECT_EQ(matched.data()["mechanicName"], "Rafael Moreno");
  // Reading the job with the mechanic's own token proves that the match took effect and not just
  // that the desk reported it.
  EXPECT_EQ(d.job(id, d.mech)["viewerRole"], "MECHANIC");
  EXPECT_EQ(d.trail_size(id), 3u);

  // The arrival time set by staff is on the trail too.
  auto eta = clock::iso(clock::now_ms() + 30 * clock::kMinute);
  EXPECT_EQ(d.s.call("PUT", "/api/v1/jobs/" + id + "/eta", d.staff, json{{"eta", eta}}).status, 204);
  EXPECT_EQ(d.trail()["rows"][0]["label"], "Set a mechanic's arrival time");
  EXPECT_EQ(d.trail_size(id), 4u);

  // The same status again changes nothing and writes nothing.
  auto same = d.act(id, "status", json{{"status", "EN_ROUTE"}, {"note", "Mechanic en route"}});
  ASSERT_EQ(same.status, 200);
  EXPECT_EQ(same.data()["unchanged"], false);
  // Only the note differs from the call before, and a new note alone does not count as a change.
  // MATCHED is refused below because a mechanic is attached by the match action.
  EXPECT_EQ(d.act(id, "status", json{{"status", "EN_ROUTE"}, {"note", "x"}}).data()["unchanged"], true);
  EXPECT_EQ(d.act(id, "status", json{{"status", "MATCHED"}, {"note", ""}}).status, 422) << "not a desk move";
  EXPECT_EQ(d.trail_size(id), 5u);
}

TEST(Desk, StatusMovesThroughToCompleteWithTheirNotes) {
  Desk d;
  auto id = d.find("N55TW");  // MATCHED with the demo mechanic
  // Only the first pair spells out its type; the list takes its element type from it, and the two
  // braced pairs convert to that.
  for (auto [status, note] : {std::pair{"EN_ROUTE", "Mechanic en route"},
                              {"IN_PROGRESS", "Work in progress"},
                              {"COMPLETE", "Job complete"}}) {
    auto a = d.act(id, "status", json{{"status", status}, {"note", note}});
    ASSERT_EQ(a.status, 200) << status << a.body;
    // The refund key is left out altogether when no money goes back.
    EXPECT_FALSE(a.data().contains("refund"));
  }
  auto job = d.desk_job(id);
  EXPECT_EQ(job["status"], "COMPLETE");
  // The timeline runs oldest first, so the latest step is at the back; the audit trail runs the
  // other way round.
  EXPECT_EQ(job["timeline"].back()["note"], "Job complete");
  EXPECT_EQ(job["match"]["closed"], true);
  EXPECT_EQ(d.job(id, d.op)["status"], "COMPLETE") << "the operator sees it closed";
  EXPECT_EQ(d.trail_size(id), 3u);

  auto open = d.find("N412CJ");  // no mechanic yet
  // The status is a valid one, so the answer is a conflict with the job's state (409) and not bad
  // input (422).
  EXPECT_EQ(d.act(open, "status", json{{"status", "IN_PROGRESS"}, {"note", ""}}).status, 409);
  EXPECT_EQ(d.trail_size(open), 0u);
}

TEST(Desk, CancellingAPaidJobRefundsItAndLocksItsStatus) {
  Desk d;
  auto id = d.find("N240EA");  // IN_PROGRESS and paid
  // Taken before the cancellation, so the payout check further down still reads the paid figures:
  // 180000 cents less 18000 leaves 162000.
  auto before = d.desk_job(id);
  ASSERT_EQ(before["payment"]["status"], "PAID");
  auto a = d.act(id, "status", json{{"status", "CANCELLED"}, {"note", "Request cancelled"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.data()["refund"]["status"], "refunded");
  EXPECT_EQ(before["payment"]["mechanicPayoutCents"], 162000) << "the mechanic's share of $1,800 after the 10% fee";
  auto after = d.desk_job(id);
  EXPECT_EQ(after["status"], "CANCELLED");
  EXPECT_EQ(after["payment"]["status"], "REFUNDED");
  EXPECT_EQ(after["statusLocked"], true);
  // Cancelling is final at the desk. This refused move also leaves no row, which is why the trail
  // below holds just one.
  EXPECT_EQ(d.act(id, "status", json{{"status", "IN_PROGRESS"}, {"note", ""}}).status, 409);
  auto rows = d.trail("?type=JOB&target=" + id)["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["label"], "Cancelled a job");
  EXPECT_EQ(rows[0]["highImpact"], true);
}

TEST(Desk, ReconcileAsksAboutAnOpenCheckoutAndNeverMarksItPaid) {
  Desk d;
  auto id = d.find("N55TW");  // matched, with a budget, unpaid
  EXPECT_EQ(d.desk_job(id)["payment"]["canReconcile"], false);
  EXPECT_EQ(d.act(id, "reconcile", json::object()).status, 409) << "no checkout to ask about";
  EXPECT_EQ(d.trail_size(id), 0u);

  // The operator opens a checkout here but does not pay it. That alone turns canReconcile on.
  ASSERT_EQ(d.s.call("POST", "/api/v1/jobs/" + id + "/payment", d.op, json::object()).status, 200);
  EXPECT_EQ(d.desk_job(id)["payment"]["canReconcile"], true);
  auto a = d.act(id, "reconcile", json::object());
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.data()["status"], "not_paid");
  EXPECT_EQ(d.desk_job(id)["payment"]["status"], "UNPAID");
  // The check is recorded although it left the payment as it was: asking is an action in itself.
  EXPECT_EQ(d.trail("?type=JOB&target=" + id)["rows"][0]["label"], "Checked a payment with Stripe");
}

TEST(Desk, AuditTrailPagesOlderEntries) {
  Desk d;
  auto id = d.find("N412CJ");
  // Freeze and release must alternate, as a second freeze in a row is refused with 409. Fourteen
  // rounds of two make 28 rows, and with the demo's 3 there are 31: a page of 25 and a page of 6.
  for (int i = 0; i < 14; ++i) {
    ASSERT_EQ(d.act(id, "hold", json{{"freeze", true}, {"reason", "r" + std::to_string(i)}}).status, 204);
    ASSERT_EQ(d.act(id, "hold", json{{"freeze", false}, {"reason", ""}}).status, 204);
  }
  auto first = d.trail();
  ASSERT_EQ(first["rows"].size(), 25u);
  ASSERT_EQ(first["truncated"], true);
  auto older = d.trail("?after=" + first["next"].get<std::string>());
  EXPECT_EQ(older["rows"].size(), 28u + 3u - 25u) << "the demo's three rows and this test's 28";
  EXPECT_EQ(older["truncated"], false);
  // Ids come as decimal strings and are compared as numbers, because as text "9" sorts after "10".
  // The newest id on the older page must be below the oldest id on the first.
  EXPECT_LT(std::stoll(older["rows"][0]["id"].get<std::string>()),
            std::stoll(first["rows"][24]["id"].get<std::string>()));
  EXPECT_EQ(d.s.call("GET", "/api/v1/admin/audit?after=abc", d.staff).status, 422);
}

}  // namespace
}  // namespace umbra::test
